// The keyboard move benchmark times only steps that move: over the settings
// the program loads, the arrow key's step and the model's both move every
// block by the grid step and pass the benchmark's check; a grid step of 0
// fails it on both sides.
#include "KeyboardMoveScene.h"
#include "ProgramFixture.h"

namespace {

class KeyboardMoveCheck : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        const CGridSettings& grid = GetShellSettings()->Grid;
        saved = {grid.HasGrid, grid.IsGridVisible, grid.GridWidth, grid.GridHeight};
    }
    // The shell settings are the process's: the grid goes back as it was.
    void TearDown() override
    {
        CGridSettings& grid = GetShellSettings()->Grid;
        grid.HasGrid = saved.hasGrid;
        grid.IsGridVisible = saved.visible;
        grid.GridWidth = saved.width;
        grid.GridHeight = saved.height;
        ProgramFixture::TearDown();
    }

private:
    struct {
        bool hasGrid;
        bool visible;
        int width;
        int height;
    } saved{};
};

TEST_F(KeyboardMoveCheck, PassesTheProgramsStepAndFailsAStepOfZero)
{
    BenchSupport::LoadProgramSettings();
    BenchSupport::CMoveScene scene(60);
    ASSERT_EQ(scene.Selected(), 60);
    EXPECT_GT(scene.Step(), 0);
    EXPECT_EQ(scene.CheckKeyMove(), "");
    EXPECT_EQ(scene.CheckModelMove(), "");

    GetShellSettings()->Grid.GridWidth = 0;
    EXPECT_EQ(scene.Step(), 0);
    EXPECT_NE(scene.CheckKeyMove(), "");
    EXPECT_NE(scene.CheckModelMove(), "");
    EXPECT_FALSE(scene.document->IsModified());
}

} // namespace

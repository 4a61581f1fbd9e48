// The delay-load profile format: a round trip, and damaged files refused with
// the profile left as it was.
#include "Frame/DelayLoadProfile.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

using KV::CUnicodeString;

namespace {

// Builds a small profile in memory, writes it to a byte string and reads it back through the same
// Serialize call, whose direction the archive's mode decides. The round trip compares the fields
// after reading, while the damage test alters or shortens the stored bytes before loading them. A
// last test checks how the profile's path is derived from the executable's.
std::string Store(DelayLoad::CProfile& profile)
{
    KV::CMemoryFile file;
    {
        // The inner block destroys the archive before the file's length is taken, so nothing it
        // still holds can be missed.
        KV::CArchive out(file, KV::CArchive::D_Store);
        profile.Serialize(out);
    }
    std::string bytes(static_cast<std::size_t>(file.GetLength()), '\0');
    // Writing left the position at the end, so reading has to start over from the first byte.
    file.Seek(0, KV::CFile::SO_Begin);
    file.Read(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

void Load(const std::string& bytes, DelayLoad::CProfile& profile)
{
    KV::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    // The damage test looks for this name in the error's first parameter.
    file.SetFileName(u"velmora.dlp");
    KV::CArchive in(file, KV::CArchive::D_Load);
    profile.Serialize(in);
}

DelayLoad::CProfile Sample()
{
    DelayLoad::CProfile profile;
    profile.Value = 42;
    DelayLoad::CModuleInfo module;
    module.FileName = u"images.so";
    module.Flags = 3;
    module.ObjectNames.Add(u"Image.ImageServices");
    module.ObjectNames.Add(u"Image.Region");
    module.SecondNames.Add(u"x");
    profile.Modules.Add(module);
    // An empty second module covers empty strings and lists.
    profile.Modules.Add(DelayLoad::CModuleInfo());
    return profile;
}

TEST(DelayLoadProfile, RoundTripsItsModules)
{
    DelayLoad::CProfile written = Sample();
    const std::string bytes = Store(written);
    EXPECT_EQ(bytes.substr(0, 4), "DLPF");
    DelayLoad::CProfile read;
    Load(bytes, read);
    EXPECT_EQ(read.Value, 42);
    ASSERT_EQ(read.Modules.Size(), 2);
    EXPECT_EQ(read.Modules[0].FileName, CUnicodeString(u"images.so"));
    EXPECT_EQ(read.Modules[0].Flags, 3);
    ASSERT_EQ(read.Modules[0].ObjectNames.Size(), 2);
    EXPECT_EQ(read.Modules[0].ObjectNames[1], CUnicodeString(u"Image.Region"));
    EXPECT_EQ(read.Modules[0].SecondNames.Size(), 1);
    EXPECT_TRUE(read.Modules[1].FileName.IsEmpty());
}

TEST(DelayLoadProfile, DamagedFilesAreRefusedAndChangeNothing)
{
    DelayLoad::CProfile sample = Sample();
    const std::string bytes = Store(sample);
    std::string wrongMagic = bytes;
    wrongMagic[0] = 'X';
    std::string negativeCount = bytes;
    // The module count follows the magic, the version and the value.
    negativeCount.replace(12, 4, std::string("\xff\xff\xff\xff", 4));
    // The last two cases are cut short: one lacks its final three bytes, the other ends inside the
    // four-byte magic.
    const std::string cases[] = {wrongMagic, negativeCount, bytes.substr(0, bytes.size() - 3), std::string("DL")};
    for (const std::string& damaged : cases) {
        DelayLoad::CProfile profile;
        // Differs from the sample's 42, so a value taken over before the read failed would show.
        profile.Value = 7;
        try {
            Load(damaged, profile);
            ADD_FAILURE() << "a damaged profile was read";
        } catch (const KV::CCheckException& error) {
            EXPECT_EQ(error.Error(), KV::CError("ERR_BAD_ARCHIVE"));
            EXPECT_TRUE(error.Param(0).ToQString().contains(QStringLiteral("velmora.dlp")));
        }
        EXPECT_EQ(profile.Value, 7);
        EXPECT_EQ(profile.Modules.Size(), 0);
    }
}

TEST(DelayLoadProfile, SitsBesideTheExecutable)
{
    EXPECT_EQ(DelayLoad::GetProfilePath(u"/opt/velmora/velmora"), CUnicodeString(u"/opt/velmora/velmora.dlp"));
    // Only the file name's extension is replaced; the dot in the folder "v.1" stays.
    EXPECT_EQ(DelayLoad::GetProfilePath(u"/opt/v.1/velmora.bin"), CUnicodeString(u"/opt/v.1/velmora.dlp"));
}

} // namespace

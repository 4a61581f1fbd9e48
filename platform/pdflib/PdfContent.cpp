// The page-content area of the PDF library: an interpreter over qpdf's
// content parser that turns a content stream into elements (paths, images,
// forms, shadings, marked-content places and sequences), and the operations
// that hand them out. Text objects (BT ... ET) are the text area's; this
// interpreter only keeps the graphics state that passes through them.
#include "pdflib/PdfLibPrivate.h"

#include <qpdf/QPDFNumberTreeObjectHelper.hh>

#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace PdfLib {

namespace {

// Forms drawn inside forms deeper than this are refused: a damaged file
// could otherwise nest without end.
constexpr std::size_t MaxFormDepth = 32;
// SetDash copies an array of this length whole into the graphics state, so the record's Dash must
// have room for that many values. Further values of a longer dash array are dropped.
constexpr int MaxDashValues = 11;
// Marked-content sequences nested deeper than this make no containers of
// their own: their content joins the deepest one.
constexpr std::size_t MaxMarkedDepth = 256;

using TMatrix = std::array<double, 6>;

// The six numbers are a, b, c, d, e, f as PDF writes them: x' = a·x + c·y + e and y' = b·x + d·y +
// f.
constexpr TMatrix IdentityMatrix = {1, 0, 0, 1, 0, 0};

// m × n: first m, then n.
TMatrix ConcatMatrices(const TMatrix& m, const TMatrix& n)
{
    // The order matters. Scaling by 2 and then moving by 10 gives {2, 0, 0, 2, 10, 0}, which takes
    // x = 1 to 12; moving first and then scaling gives {2, 0, 0, 2, 20, 0}, which takes it to 22.
    return TMatrix{m[0] * n[0] + m[1] * n[2], m[0] * n[1] + m[1] * n[3], m[2] * n[0] + m[3] * n[2],
        m[2] * n[1] + m[3] * n[3], m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

CFixedMatrix FixedMatrixOf(const TMatrix& m)
{
    return CFixedMatrix{FixedFromDouble(m[0]), FixedFromDouble(m[1]), FixedFromDouble(m[2]), FixedFromDouble(m[3]),
        FixedFromDouble(m[4]), FixedFromDouble(m[5])};
}

// Brings back a matrix stored by FixedMatrixOf, so a form's content starts from the rounded
// fixed-point values of its element and not from the doubles they came from.
TMatrix MatrixOfFixed(const CFixedMatrix& m)
{
    return TMatrix{DoubleFromFixed(m.a), DoubleFromFixed(m.b), DoubleFromFixed(m.c), DoubleFromFixed(m.d),
        DoubleFromFixed(m.e), DoubleFromFixed(m.f)};
}

// A box grown point by point; empty until the first point.
struct CPageBox {
    // The reversed infinities make the first point set all four sides through plain min and max,
    // and they also serve as the mark of an empty box, since x0 > x1 holds only until a point is
    // added.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    bool Empty() const { return x0 > x1; }
    void Add(double x, double y)
    {
        x0 = std::min(x0, x); y0 = std::min(y0, y);
        x1 = std::max(x1, x); y1 = std::max(y1, y);
    }
    void AddMapped(const TMatrix& m, double x, double y) { Add(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]); }
    void Add(const CPageBox& other)
    {
        // An empty box must be skipped: adding its infinite corners would stretch this one without
        // limit.
        if (!other.Empty()) {
            Add(other.x0, other.y0);
            Add(other.x1, other.y1);
        }
    }
    CFixedRect Fixed() const
    {
        // An empty box becomes the all-zero rectangle, because infinities have no fixed-point
        // form. BoxOf reads that rectangle back as empty.
        return Empty() ? CFixedRect{}
                       : CFixedRect{FixedFromDouble(x0), FixedFromDouble(y0), FixedFromDouble(x1), FixedFromDouble(y1)};
    }
};

CPageBox BoxOf(const CFixedRect& r)
{
    CPageBox box;
    // The all-zero rectangle stands for "no extent", as CPageBox::Fixed writes it. Counting it as
    // a point would pull each enclosing box to the origin.
    if (r.x0 != 0 || r.y0 != 0 || r.x1 != 0 || r.y1 != 0) {
        box.Add(DoubleFromFixed(r.x0), DoubleFromFixed(r.y0));
        box.Add(DoubleFromFixed(r.x1), DoubleFromFixed(r.y1));
    }
    return box;
}

// The rectangle's four corners mapped.
CPageBox MappedRect(const TMatrix& m, double x0, double y0, double x1, double y1)
{
    // All four corners are needed because the matrix may rotate. Turned by 45 degrees, the unit
    // square's corners (0,0) and (1,1) both land on x = 0, while the other two reach about -0.71
    // and 0.71.
    CPageBox box;
    box.AddMapped(m, x0, y0);
    box.AddMapped(m, x1, y0);
    box.AddMapped(m, x0, y1);
    box.AddMapped(m, x1, y1);
    return box;
}

// True only for an array of exactly six finite numbers. Anything that is not an array of six is
// refused before m is touched, so an absent matrix leaves the caller's starting value in place.
bool ReadMatrix(QPDFObjectHandle array, TMatrix& m)
{
    if (!array.isArray() || array.getArrayNItems() != 6) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        if (!array.getArrayItem(i).getValueAsNumber(m[static_cast<std::size_t>(i)]) || !std::isfinite(m[static_cast<std::size_t>(i)])) {
            return false;
        }
    }
    return true;
}

// Object and generation number as text, such as "12 0". It identifies indirect objects only:
// direct ones share the number 0, so they must not be used as keys.
std::string ObjectKey(QPDFObjectHandle object)
{
    const QPDFObjGen og = object.getObjGen();
    return std::to_string(og.getObj()) + " " + std::to_string(og.getGen());
}

// The family of a colour space's name (also the abbreviations of inline
// images).
int FamilyOfName(const std::string& name)
{
    static const std::pair<const char*, int> names[] = {{"/DeviceGray", FAMILY_DEVICE_GRAY},
        {"/DeviceRGB", FAMILY_DEVICE_RGB}, {"/DeviceCMYK", FAMILY_DEVICE_CMYK}, {"/DeviceN", FAMILY_DEVICE_N},
        {"/CalGray", FAMILY_CAL_GRAY}, {"/CalRGB", FAMILY_CAL_RGB}, {"/Lab", FAMILY_LAB},
        {"/ICCBased", FAMILY_ICC_BASED}, {"/Separation", FAMILY_SEPARATION}, {"/Indexed", FAMILY_INDEXED},
        {"/Pattern", FAMILY_PATTERN}, {"/G", FAMILY_DEVICE_GRAY}, {"/RGB", FAMILY_DEVICE_RGB},
        {"/CMYK", FAMILY_DEVICE_CMYK}, {"/I", FAMILY_INDEXED}};
    // Names are compared with their leading slash, the way qpdf returns them. A name that is not
    // in the table is often a resource's name, and callers look it up when they get
    // FAMILY_UNKNOWN.
    for (const auto& [text, family] : names) {
        if (name == text) {
            return family;
        }
    }
    return FAMILY_UNKNOWN;
}

// The space object is consulted only for ICCBased and DeviceN, whose count depends on their
// parameters; the other families have a fixed one. An Indexed colour is a single index, whatever
// its base space is.
int ComponentCount(int family, QPDFObjectHandle space)
{
    switch (family) {
    case FAMILY_DEVICE_GRAY:
    case FAMILY_CAL_GRAY:
    case FAMILY_SEPARATION:
    case FAMILY_INDEXED:
        return 1;
    case FAMILY_DEVICE_RGB:
    case FAMILY_CAL_RGB:
    case FAMILY_LAB:
        return 3;
    case FAMILY_DEVICE_CMYK:
        return 4;
    case FAMILY_ICC_BASED: {
        QPDFObjectHandle stream = space.isArray() && space.getArrayNItems() > 1 ? space.getArrayItem(1)
                                                                                 : QPDFObjectHandle::newNull();
        QPDFObjectHandle n = stream.isStream() ? stream.getDict().getKey("/N") : QPDFObjectHandle::newNull();
        // The profile stream's /N is limited to 0 to 4, the number of components a colour holds
        // here. A missing or non-integer /N gives 0.
        return n.isInteger() ? static_cast<int>(std::clamp<long long>(n.getIntValue(), 0, 4)) : 0;
    }
    case FAMILY_DEVICE_N: {
        QPDFObjectHandle names = space.isArray() && space.getArrayNItems() > 1 ? space.getArrayItem(1)
                                                                                : QPDFObjectHandle::newNull();
        // One component per colorant name, at most 4: a space with six names counts as 4.
        return names.isArray() ? std::clamp(names.getArrayNItems(), 0, 4) : 0;
    }
    default:
        return 0;
    }
}

// The colour a space starts with (PDF: black in the device spaces, a full
// tint in the separation spaces, zeros elsewhere).
void InitialColor(int family, CColorSpec& color)
{
    std::fill(std::begin(color.Components), std::end(color.Components), 0);
    if (family == FAMILY_DEVICE_CMYK) {
        // The fourth component is black and 0x10000 is 1 in fixed point, so the start colour is no
        // cyan, magenta or yellow and full black.
        color.Components[3] = 0x10000;
    } else if (family == FAMILY_SEPARATION || family == FAMILY_DEVICE_N) {
        std::fill(std::begin(color.Components), std::end(color.Components), 0x10000);
    }
}

} // namespace

// Colour spaces ---------------------------------------------------------------------------

THandle CQpdfLibrary::CImpl::ColorSpaceHandle(CDocument& document, QPDFObjectHandle space)
{
    // The interned object's index is the cache key, so a space met again under the same index gets
    // the handle it had before and its family is worked out only once.
    const CCosObj object = Intern(document, space);
    auto it = document.colorSpaces.find(object.Index);
    if (it != document.colorSpaces.end()) {
        return it->second;
    }
    int family = FAMILY_UNKNOWN;
    // A space is either a bare name or an array that starts with its family's name. Anything else
    // is still given a handle, with FAMILY_UNKNOWN and no components, so callers need no error
    // path.
    if (space.isName()) {
        family = FamilyOfName(space.getName());
    } else if (space.isArray() && space.getArrayNItems() > 0 && space.getArrayItem(0).isName()) {
        family = FamilyOfName(space.getArrayItem(0).getName());
    }
    // The handle is entered twice: in the library's table, which the operations search, and in the
    // document's, which serves the lookup above. ForgetContents has to clear both.
    const THandle handle = NewHandle();
    colorSpaces[handle] = CColorSpace{&document, family, ComponentCount(family, space), object};
    document.colorSpaces[object.Index] = handle;
    return handle;
}

// The interpreter -----------------------------------------------------------------------

namespace {

class CContentInterpreter : public QPDFObjectHandle::ParserCallbacks {
public:
    CContentInterpreter(CQpdfLibrary::CImpl& impl, CDocument& document, CTree& tree, QPDFObjectHandle resources,
        const TMatrix& matrix, const std::vector<QPDFObjGen>& formPath)
        : impl(impl), document(document), tree(tree), resources(resources), formPath(formPath)
    {
        // The starting matrix is the identity for a page, or a form's matrix joined with the CTM
        // where it was drawn. That puts the boxes of a form's elements into the space of the page
        // that draws it.
        state.ctm = matrix;
        text = NewTextBuilder(impl, document.id, resources, matrix.data());
        // The text builder keeps the address of state.record. Q assigns into the same state object
        // instead of replacing it, so the address stays right for the interpreter's whole life.
        SetTextBuilderGraphicsState(text, &state.record);
        // PDF starts both colours in DeviceGray. Setting the handles here means that an element
        // painted before any colour operator still has a valid space.
        const THandle gray = impl.ColorSpaceHandle(document, QPDFObjectHandle::newName("/DeviceGray"));
        state.record.Fill.Space = gray;
        state.record.Stroke.Space = gray;
        operands.reserve(16);
        // The root content is the bottom entry and is never popped, so targets.back() is valid
        // throughout.
        targets.push_back(tree.root);
    }

    void handleObject(QPDFObjectHandle object, size_t, size_t) override
    {
        if (object.isOperator()) {
            const std::string op = object.getOperatorValue();
            // The text area sees each operator before this interpreter acts on it, while the
            // operands are still in place. A text element it hands back is therefore recorded with
            // the graphics state, and in the content, that were current before this operator.
            if (const THandle made = TextBuilderOperator(text, op, operands)) {
                TextElement(made);
            }
            Operator(op);
            // Operands come before their operator, so the list is emptied after each one, known or
            // not. Leftovers would otherwise spoil the operand count of the next operator.
            operands.clear();
        } else if (object.isInlineImage()) {
            // The image data arrives between ID and EI. Only the fact is noted; the bytes are not
            // kept.
            haveInlineData = true;
        } else {
            operands.push_back(object);
        }
    }

    // Room for the elements a stream of this size may hold (a filled
    // rectangle takes some 20 bytes), so that the tables do not grow by
    // rehashing while it is read.
    void contentSize(size_t size) override
    {
        // A stream of 400,000 bytes makes room for 20,000 elements and 100,000 path values, five
        // per rectangle: the opcode, x, y, width and height. The cap of 4,194,304 elements keeps a
        // huge stream from reserving memory out of all proportion.
        const std::size_t expected = std::min<std::size_t>(size / 20, 1u << 22);
        const std::size_t needed = impl.elements.size() + expected;
        // The table is enlarged only when its buckets would not suffice, so many small streams in
        // a row do not each cause a rehash.
        if (static_cast<double>(needed) > impl.elements.bucket_count() * impl.elements.max_load_factor()) {
            impl.elements.reserve(needed);
        }
        tree.handles.reserve(tree.handles.size() + expected);
        tree.pathData.reserve(tree.pathData.size() + expected * 5);
    }

    void handleEOF() override
    {
        // Sequences left open at the end are closed there.
        while (targets.size() > 1) {
            EndMarkedContent();
        }
    }

    // The builder is owned here and released once, which is why copying is forbidden below. It
    // also goes when parsing throws, since the interpreter is a local of Interpret.
    ~CContentInterpreter() override { DeleteTextBuilder(text); }
    CContentInterpreter(const CContentInterpreter&) = delete;
    CContentInterpreter& operator=(const CContentInterpreter&) = delete;

private:
    // The element of a text object the text area made: the text's handle
    // becomes the element's, so that the text-run operations take it.
    void TextElement(THandle made)
    {
        THandle handle = 0;
        CElement& element = AddElement(ELEMENT_TEXT, CPageBox{}, handle);
        // AddElement has just stored the CTM here. A text element carries the identity instead,
        // where 0x10000 is 1 in 16.16 fixed point.
        element.matrix = CFixedMatrix{0x10000, 0, 0, 0x10000, 0, 0};
        // Elements share a stored state as long as it does not change. Only the last one is
        // compared, so states A, B, A make three entries, while a thousand paths in one colour
        // make a single one.
        if (tree.states.empty()
            || std::memcmp(&tree.states.back(), &state.record, sizeof(CGraphicsState)) != 0) {
            tree.states.push_back(state.record);
        }
        element.state = static_cast<std::uint32_t>(tree.states.size() - 1);
        RekeyText(impl, made, handle, element.bbox);
    }

    // What q saves and Q brings back: the CTM, the recorded graphics state and the clip. The path
    // under construction and the marked-content stacks are outside it, so q and Q leave them
    // alone.
    struct CState {
        TMatrix ctm = IdentityMatrix;
        CGraphicsState record;
        CPageBox clip;
        bool clipped = false;
    };

    void Operator(const std::string& op);
    // The operator groups of Operator; each answers whether op is its own.
    bool StateOperator(const std::string& op);
    bool ColorOperator(const std::string& op);
    bool PathOperator(const std::string& op);
    bool PaintOperator(const std::string& op);
    bool ObjectOperator(const std::string& op);
    bool MarkedContentOperator(const std::string& op);

    bool Number(std::size_t index, double& value)
    {
        // False for a missing operand, one that is no number, or one that is not finite, so
        // operators act only on values that can be converted to fixed point.
        return index < operands.size() && operands[index].getValueAsNumber(value) && std::isfinite(value);
    }
    // The operands as count numbers; false (nothing written) when they are not.
    bool Numbers(std::size_t count, double* values)
    {
        // The count must match exactly: an operator with too many operands is skipped just like
        // one with too few.
        if (operands.size() != count) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!Number(i, values[i])) {
                return false;
            }
        }
        return true;
    }
    QPDFObjectHandle Resource(const char* category, QPDFObjectHandle name)
    {
        // Null stands for everything that can go wrong: no name, no resources, no such category or
        // no such entry. Callers need only test the type they expect.
        if (!name.isName() || !resources.isDictionary()) {
            return QPDFObjectHandle::newNull();
        }
        QPDFObjectHandle group = resources.getKey(category);
        return group.isDictionary() ? group.getKey(name.getName()) : QPDFObjectHandle::newNull();
    }

    void PathPoint(double x, double y)
    {
        // The path data keeps user-space coordinates as written; the CTM is applied only to the
        // box, when the path is painted. A reader needs the element's matrix to place the points
        // on the page.
        path.push_back(FixedFromDouble(x));
        path.push_back(FixedFromDouble(y));
        userBox.Add(x, y);
    }
    void PathOp(int opcode, const double* values, int points)
    {
        // Each step is stored as its opcode followed by its coordinates, so the opcode alone tells
        // how many values follow. A curve with three points takes seven entries.
        path.push_back(opcode);
        for (int i = 0; i < points; ++i) {
            PathPoint(values[2 * i], values[2 * i + 1]);
        }
    }
    void Paint(int paintOp, bool close);
    void SetColorSpace(CColorSpec& color, QPDFObjectHandle name);
    void SetColor(CColorSpec& color);
    void SetDeviceColor(CColorSpec& color, const char* space, std::size_t count);
    void SetDash(QPDFObjectHandle array, QPDFObjectHandle phase);
    void ExtGState(QPDFObjectHandle name);
    void DrawXObject(QPDFObjectHandle name);
    void DrawShading(QPDFObjectHandle name);
    void InlineImage();
    void BeginMarkedContent(bool withProperties);
    void EndMarkedContent();
    void MarkedPoint(bool withProperties);
    bool MarkedDictionary(CElementExtra& extra, QPDFObjectHandle properties);

    // A new element of the current content, with a handle of this tree.
    CElement& AddElement(int type, CPageBox box, THandle& handle)
    {
        // The handle is noted in the tree as soon as the element exists, because FreeTree erases
        // exactly what that list names. The returned reference is used while more entries are
        // added to the tables, so those must keep references valid as they grow.
        handle = NewHandle();
        CElement& element = impl.elements[handle];
        tree.handles.push_back(handle);
        element.document = &document;
        element.tree = &tree;
        element.type = type;
        element.bbox = box.Fixed();
        element.matrix = FixedMatrixOf(state.ctm);
        // The element joins the innermost open sequence, or the root when none is open. Order in
        // this list is drawing order.
        impl.contents[targets.back()].elements.push_back(handle);
        return element;
    }
    CPageBox ClipOr(CPageBox box) const
    {
        // Without a clip the box is unchanged, and an empty box stays empty.
        if (!state.clipped || box.Empty()) {
            return box;
        }
        CPageBox clipped;
        // The common part of the two boxes: a box from 50 to 150 under a clip from 0 to 100
        // becomes 50 to 100. The test below uses <= so that a box without width or height, such as
        // that of a straight line, survives; no overlap gives the empty box.
        clipped.x0 = std::max(box.x0, state.clip.x0);
        clipped.y0 = std::max(box.y0, state.clip.y0);
        clipped.x1 = std::min(box.x1, state.clip.x1);
        clipped.y1 = std::min(box.y1, state.clip.y1);
        return clipped.x0 <= clipped.x1 && clipped.y0 <= clipped.y1 ? clipped : CPageBox{};
    }
    void ImageElement(QPDFObjectHandle dictionary, QPDFObjectHandle stream, bool isInline);

    CQpdfLibrary::CImpl& impl;
    CDocument& document;
    CTree& tree;
    QPDFObjectHandle resources;
    // Held by reference: the caller's vector must outlive the interpreter. It lists the forms
    // being drawn, outermost first, and is copied into each form element.
    const std::vector<QPDFObjGen>& formPath;
    CTextBuilder* text = nullptr;
    CState state;
    std::vector<CState> saved;
    std::vector<QPDFObjectHandle> operands;
    std::vector<std::int32_t> path;
    CPageBox userBox;
    // Lines and curves start at the current point; without one (no m or re
    // since the last painting) they are skipped.
    bool currentPoint = false;
    // Set by W and W*, and acted on by the next painting operator, because PDF clips only after
    // the current path has been painted.
    bool pendingClip = false;
    int inText = 0;
    // The content that new elements join: the tree's root, then one per open
    // marked-content sequence, with the sequence's element.
    std::vector<THandle> targets;
    // Runs one entry short of targets, which has the root at its bottom. The two are pushed and
    // popped together.
    std::vector<THandle> containers;
    // Per open BMC/BDC, whether it made a container.
    std::vector<bool> sequences;
    // Inline images: the dictionary's entries come as operands before ID.
    std::vector<QPDFObjectHandle> inlineEntries;
    // Tells a complete BI, ID, data, EI sequence from a stray EI, which must draw nothing.
    bool haveInlineData = false;
};

// The graphics state, colours and paths are kept inside text objects too;
// only painting and drawing operators belong outside them. Each group below
// answers whether the operator is one of its own; an operator of no group
// (the text operators, which the text area reads, and those that change
// nothing kept here: i, M, ri, BX, EX, d0, d1) is passed over.
void CContentInterpreter::Operator(const std::string& op)
{
    // The text operators (T..., ' and ") are the text area's: none of ours.
    if (op.empty() || op[0] == 'T' || op[0] == '\'' || op[0] == '"') {
        return;
    }
    (void)(PathOperator(op) || PaintOperator(op) || StateOperator(op) || ColorOperator(op) || ObjectOperator(op)
        || MarkedContentOperator(op));
}

// q, Q, cm, w, J, j, d, gs.
bool CContentInterpreter::StateOperator(const std::string& op)
{
    double v[6];
    if (op == "q") {
        // The whole state is copied, so the depth of nesting costs memory but needs no undo logic.
        saved.push_back(state);
    } else if (op == "Q") {
        // A Q without its q is skipped, which leaves the current state as it is.
        if (!saved.empty()) {
            state = saved.back();
            saved.pop_back();
        }
    } else if (op == "cm") {
        if (Numbers(6, v)) {
            // The new matrix comes first and the old CTM second: coordinates that follow are in
            // the new space, which is itself placed in the old one.
            state.ctm = ConcatMatrices(TMatrix{v[0], v[1], v[2], v[3], v[4], v[5]}, state.ctm);
        }
    } else if (op == "w") {
        if (Numbers(1, v)) {
            // The width is kept in user-space units, not scaled by the CTM.
            state.record.LineWidth = FixedFromDouble(v[0]);
        }
    } else if (op == "J") {
        if (Numbers(1, v)) {
            // J sets the line cap and j the line join, both styles numbered 0 to 2. The value is
            // clamped and then cut to an integer, so 5 becomes 2 and 1.7 becomes 1.
            state.record.Attribute1 = static_cast<std::int32_t>(std::clamp(v[0], 0.0, 2.0));
        }
    } else if (op == "j") {
        if (Numbers(1, v)) {
            state.record.Attribute2 = static_cast<std::int32_t>(std::clamp(v[0], 0.0, 2.0));
        }
    } else if (op == "d") {
        if (operands.size() == 2) {
            SetDash(operands[0], operands[1]);
        }
    } else if (op == "gs") {
        if (operands.size() == 1) {
            ExtGState(operands[0]);
        }
    } else {
        return false;
    }
    return true;
}

// g, G, rg, RG, k, K, cs, CS, sc, scn, SC, SCN.
bool CContentInterpreter::ColorOperator(const std::string& op)
{
    if (op == "g") {
        // The short operators choose the space and the colour in one step, while cs and CS choose
        // only the space and reset the colour to its starting value.
        SetDeviceColor(state.record.Fill, "/DeviceGray", 1);
    } else if (op == "G") {
        SetDeviceColor(state.record.Stroke, "/DeviceGray", 1);
    } else if (op == "rg") {
        SetDeviceColor(state.record.Fill, "/DeviceRGB", 3);
    } else if (op == "RG") {
        SetDeviceColor(state.record.Stroke, "/DeviceRGB", 3);
    } else if (op == "k") {
        SetDeviceColor(state.record.Fill, "/DeviceCMYK", 4);
    } else if (op == "K") {
        SetDeviceColor(state.record.Stroke, "/DeviceCMYK", 4);
    } else if (op == "cs") {
        if (operands.size() == 1) {
            SetColorSpace(state.record.Fill, operands[0]);
        }
    } else if (op == "CS") {
        if (operands.size() == 1) {
            SetColorSpace(state.record.Stroke, operands[0]);
        }
    } else if (op == "sc" || op == "scn") {
        // sc and scn are read alike: SetColor copes with the pattern name that scn may carry at
        // its end.
        SetColor(state.record.Fill);
    } else if (op == "SC" || op == "SCN") {
        SetColor(state.record.Stroke);
    } else {
        return false;
    }
    return true;
}

// m, l, c, v, y, h, re: the path under construction.
bool CContentInterpreter::PathOperator(const std::string& op)
{
    double v[6];
    // The longest path operator has two letters, so names such as BDC and SCN leave here without
    // the comparisons below.
    if (op.size() > 2) {
        return false;
    }
    if (op == "m") {
        if (Numbers(2, v)) {
            PathOp(PATH_MOVE_TO, v, 1);
            currentPoint = true;
        }
    } else if (op == "l") {
        if (currentPoint && Numbers(2, v)) {
            PathOp(PATH_LINE_TO, v, 1);
        }
    } else if (op == "c") {
        if (currentPoint && Numbers(6, v)) {
            PathOp(PATH_CURVE_TO, v, 3);
        }
    } else if (op == "v") {
        if (currentPoint && Numbers(4, v)) {
            // v and y give only two of a curve's three points, because one control point coincides
            // with an end point. They keep opcodes of their own, so the reader has to supply the
            // missing point.
            PathOp(PATH_CURVE_V, v, 2);
        }
    } else if (op == "y") {
        if (currentPoint && Numbers(4, v)) {
            PathOp(PATH_CURVE_Y, v, 2);
        }
    } else if (op == "h") {
        if (operands.empty() && currentPoint) {
            path.push_back(PATH_CLOSE);
        }
    } else if (op == "re") {
        if (Numbers(4, v)) {
            // Only the corner goes through PathOp as a point. The width and height follow as two
            // more values, so "10 20 30 40 re" is stored as the opcode, 10, 20, 30, 40, while the
            // box runs to (40, 60).
            PathOp(PATH_RECT, v, 1);
            currentPoint = true;
            // The opposite corner counts for the box; the data keeps the size.
            path.push_back(FixedFromDouble(v[2]));
            path.push_back(FixedFromDouble(v[3]));
            userBox.Add(v[0] + v[2], v[1] + v[3]);
        }
    } else {
        return false;
    }
    return true;
}

// S, s, f, F, f*, B, B*, b, b*, n end the path; W and W* clip with it.
bool CContentInterpreter::PaintOperator(const std::string& op)
{
    if (op == "S") {
        Paint(PAINT_STROKE, false);
    } else if (op == "s") {
        Paint(PAINT_STROKE, true);
    } else if (op == "f" || op == "F") {
        Paint(PAINT_FILL, false);
    } else if (op == "f*") {
        Paint(PAINT_EOFILL, false);
    } else if (op == "B") {
        Paint(PAINT_STROKE | PAINT_FILL, false);
    } else if (op == "B*") {
        Paint(PAINT_STROKE | PAINT_EOFILL, false);
    } else if (op == "b") {
        Paint(PAINT_STROKE | PAINT_FILL, true);
    } else if (op == "b*") {
        Paint(PAINT_STROKE | PAINT_EOFILL, true);
    } else if (op == "n") {
        // Paint still has to run for n: with no paint operation it makes no element, but it
        // applies a pending clip and clears the path.
        Paint(0, false);
    } else if (op == "W" || op == "W*") {
        // Both winding rules are treated alike, since the clip is kept only as a bounding box.
        pendingClip = true;
    } else {
        return false;
    }
    return true;
}

// BT and ET; Do, sh and inline images (BI, ID, EI), drawn outside text only.
bool CContentInterpreter::ObjectOperator(const std::string& op)
{
    if (op == "BT") {
        // A flag and not a depth: BT inside BT changes nothing, and a single ET ends text. While
        // it is set, drawing operators make no elements here.
        inText = 1;
    } else if (op == "ET") {
        inText = 0;
    } else if (op == "Do") {
        if (operands.size() == 1 && inText == 0) {
            DrawXObject(operands[0]);
        }
    } else if (op == "sh") {
        if (operands.size() == 1 && inText == 0) {
            DrawShading(operands[0]);
        }
    } else if (op == "BI") {
        // A new BI discards whatever an unfinished image before it left behind.
        inlineEntries.clear();
        haveInlineData = false;
    } else if (op == "ID") {
        // The entries have to be copied now, because handleObject clears the operands as soon as
        // ID is done and EI comes later.
        inlineEntries = operands;
    } else if (op == "EI") {
        InlineImage();
    } else {
        return false;
    }
    return true;
}

// BMC, BDC, EMC, MP, DP.
bool CContentInterpreter::MarkedContentOperator(const std::string& op)
{
    if (op == "BMC") {
        if (operands.size() == 1) {
            BeginMarkedContent(false);
        }
    } else if (op == "BDC") {
        if (operands.size() == 2) {
            BeginMarkedContent(true);
        }
    } else if (op == "EMC") {
        // An EMC without its BMC is skipped.
        if (!sequences.empty()) {
            // The flag tells whether this sequence opened a container. One that did not leaves
            // targets and containers alone, so the content around it stays open.
            if (sequences.back()) {
                EndMarkedContent();
            }
            sequences.pop_back();
        }
    } else if (op == "MP") {
        if (operands.size() == 1) {
            MarkedPoint(false);
        }
    } else if (op == "DP") {
        if (operands.size() == 2) {
            MarkedPoint(true);
        }
    } else {
        return false;
    }
    return true;
}

void CContentInterpreter::Paint(int paintOp, bool close)
{
    // With no path there is nothing to clip with either. The request is dropped, so that a W left
    // over here does not clip with some later path.
    if (path.empty()) {
        pendingClip = false;
        return;
    }
    if (close) {
        path.push_back(PATH_CLOSE);
    }
    CPageBox pageBox;
    if (!userBox.Empty()) {
        // The box is gathered in user space and mapped once, with the CTM at painting time. Curve
        // control points count in it, so it holds the whole curve but may be larger, and line
        // width is not added.
        pageBox = MappedRect(state.ctm, userBox.x0, userBox.y0, userBox.x1, userBox.y1);
    }
    // A path ended by n draws nothing: it only clips, and is no element.
    if (paintOp != 0 && inText == 0) {
        // The box is the path's own and is not cut by the clip, unlike those of images and forms.
        THandle handle = 0;
        CElement& element = AddElement(ELEMENT_PATH, pageBox, handle);
        element.paintOp = paintOp;
        // Path values of the whole tree lie in one array, and each element keeps its start and
        // length there. Offsets stay valid when the array grows, where pointers would not.
        element.pathOffset = tree.pathData.size();
        element.pathCount = path.size();
        tree.pathData.insert(tree.pathData.end(), path.begin(), path.end());
        if (tree.states.empty()
            || std::memcmp(&tree.states.back(), &state.record, sizeof(CGraphicsState)) != 0) {
            tree.states.push_back(state.record);
        }
        element.state = static_cast<std::uint32_t>(tree.states.size() - 1);
    }
    // This comes after the element was made: in "W f" the fill itself is not clipped by its own
    // path, only what follows. It applies to n and inside text too, where no element is made.
    if (pendingClip) {
        // Clips only ever shrink: a second one is intersected with the first. Two that do not meet
        // give an empty clip, which empties each later box as well, and only Q brings the larger
        // one back.
        state.clip = state.clipped ? ClipOr(pageBox) : pageBox;
        state.clipped = true;
        pendingClip = false;
    }
    path.clear();
    userBox = CPageBox{};
    // The next l, c, v or y is ignored until an m or re starts a new path.
    currentPoint = false;
}

void CContentInterpreter::SetColorSpace(CColorSpec& color, QPDFObjectHandle name)
{
    if (!name.isName()) {
        return;
    }
    QPDFObjectHandle space = name;
    // A family name such as /Lab cannot stand alone, since the space needs parameters. It is
    // therefore looked up like any other resource name, and a missing resource leaves the current
    // space and colour unchanged.
    if (FamilyOfName(name.getName()) == FAMILY_UNKNOWN || name.getName() == "/DeviceN"
        || name.getName() == "/Separation" || name.getName() == "/Indexed" || name.getName() == "/CalRGB"
        || name.getName() == "/CalGray" || name.getName() == "/Lab" || name.getName() == "/ICCBased") {
        // Only the device spaces and Pattern are used by name; the others are
        // resources.
        space = Resource("/ColorSpace", name);
        if (space.isNull()) {
            return;
        }
    }
    const THandle handle = impl.ColorSpaceHandle(document, space);
    color.Space = handle;
    // Choosing a space also resets the colour, because the old components would mean something
    // else in the new space.
    InitialColor(impl.colorSpaces[handle].family, color);
}

void CContentInterpreter::SetColor(CColorSpec& color)
{
    // A pattern's name may close the operands; the numbers before it count.
    std::size_t count = operands.size();
    if (count > 0 && operands[count - 1].isName()) {
        --count;
    }
    double values[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < count; ++i) {
        // All numbers are checked before the colour is written, so one bad operand leaves the old
        // colour whole. Numbers after the fourth are checked but not kept.
        double value = 0;
        if (!Number(i, value)) {
            return;
        }
        if (i < 4) {
            values[i] = value;
        }
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // Components without an operand become 0. "0.5 /P1 scn" gives 0x8000 and three zeros; the
        // pattern's name itself is not recorded.
        color.Components[i] = i < count ? FixedFromDouble(values[i]) : 0;
    }
}

void CContentInterpreter::SetDeviceColor(CColorSpec& color, const char* space, std::size_t count)
{
    double values[4] = {0, 0, 0, 0};
    if (!Numbers(count, values)) {
        return;
    }
    color.Space = impl.ColorSpaceHandle(document, QPDFObjectHandle::newName(space));
    for (std::size_t i = 0; i < 4; ++i) {
        // Unused components are written as zeros, so that equal colours have equal bytes when
        // whole states are compared. "1 0 0 rg" gives 0x10000 and three zeros.
        color.Components[i] = FixedFromDouble(values[i]);
    }
}

void CContentInterpreter::SetDash(QPDFObjectHandle array, QPDFObjectHandle phase)
{
    double start = 0;
    if (!array.isArray() || !phase.getValueAsNumber(start)) {
        return;
    }
    CGraphicsState& record = state.record;
    const int count = std::min(array.getArrayNItems(), MaxDashValues);
    // The values are gathered here first, so an array with an entry that is no number leaves the
    // previous dash whole.
    TFixed values[MaxDashValues] = {};
    for (int i = 0; i < count; ++i) {
        double value = 0;
        if (!array.getArrayItem(i).getValueAsNumber(value)) {
            return;
        }
        values[i] = FixedFromDouble(value);
    }
    record.DashPhase = FixedFromDouble(start);
    record.DashCount = count;
    // The whole array is copied, unused zeros included, which wipes the rest of a longer dash set
    // before. "[3 2] 0 d" after one of four values leaves 3, 2 and zeros, with a count of 2; an
    // empty array gives count 0, a solid line.
    std::copy(std::begin(values), std::end(values), std::begin(record.Dash));
}

void CContentInterpreter::ExtGState(QPDFObjectHandle name)
{
    QPDFObjectHandle parameters = Resource("/ExtGState", name);
    if (!parameters.isDictionary()) {
        return;
    }
    // Only line width and dash are taken from the dictionary here; its other entries are passed
    // over. A missing /LW reads as null, which is no number, and changes nothing.
    double value = 0;
    if (parameters.getKey("/LW").getValueAsNumber(value) && std::isfinite(value)) {
        state.record.LineWidth = FixedFromDouble(value);
    }
    QPDFObjectHandle dash = parameters.getKey("/D");
    // /D holds the dash array and the phase as a pair, just the operands of d, so the same method
    // takes both.
    if (dash.isArray() && dash.getArrayNItems() == 2) {
        SetDash(dash.getArrayItem(0), dash.getArrayItem(1));
    }
}

void CContentInterpreter::ImageElement(QPDFObjectHandle dictionary, QPDFObjectHandle stream, bool isInline)
{
    // The short keys are tried only for inline images, and only when the full key is missing.
    auto entry = [&](const char* key, const char* abbreviation) {
        QPDFObjectHandle value = dictionary.getKey(key);
        return value.isNull() && isInline ? dictionary.getKey(abbreviation) : value;
    };
    auto integer = [](QPDFObjectHandle value) {
        // Negative sizes become 0 and oversized ones INT32_MAX, so that the value fits the field.
        // A missing or non-integer entry gives 0.
        return value.isInteger() ? static_cast<std::int32_t>(std::clamp<long long>(value.getIntValue(), 0, INT32_MAX)) : 0;
    };
    auto extra = std::make_unique<CElementExtra>();
    extra->object = stream;
    CImageAttributes& attributes = extra->image;
    attributes.Width = integer(entry("/Width", "/W"));
    attributes.Height = integer(entry("/Height", "/H"));
    attributes.BitsPerComponent = integer(entry("/BitsPerComponent", "/BPC"));
    QPDFObjectHandle mask = entry("/ImageMask", "/IM");
    if (mask.isBool() && mask.getBoolValue()) {
        attributes.Flags |= IMAGE_MASK;
        // A stencil mask has one bit per sample, whatever the dictionary says or leaves out.
        attributes.BitsPerComponent = 1;
    }
    if (isInline) {
        attributes.Flags |= IMAGE_INLINE;
    }
    QPDFObjectHandle interpolate = entry("/Interpolate", "/I");
    if (interpolate.isBool() && interpolate.getBoolValue()) {
        attributes.Flags |= IMAGE_INTERPOLATE;
    }
    QPDFObjectHandle decode = entry("/Decode", "/D");
    if (decode.isArray()) {
        attributes.Flags |= IMAGE_HAS_DECODE;
        // Eight values are two for each of four components. Entries beyond them are ignored, and
        // one that is no number is skipped without shifting those after it.
        for (int i = 0; i < std::min(decode.getArrayNItems(), 8); ++i) {
            double value = 0;
            if (decode.getArrayItem(i).getValueAsNumber(value)) {
                attributes.Decode[i] = FixedFromDouble(value);
            }
        }
    }
    // Only a stream counts. /Mask may also be an array of colour ranges, which is no image and
    // could not be handed out by GetLinkedImage.
    if (!isInline && (dictionary.getKey("/SMask").isStream() || dictionary.getKey("/Mask").isStream())) {
        attributes.Flags |= IMAGE_HAS_SMASK;
    }
    // A stencil mask paints in the fill colour: it is taken as grey.
    QPDFObjectHandle space = (attributes.Flags & IMAGE_MASK) != 0 ? QPDFObjectHandle::newName("/DeviceGray")
                                                                   : entry("/ColorSpace", "/CS");
    // Device names and their short forms are used as they stand; an unknown name is looked up in
    // the resources.
    if (space.isName() && FamilyOfName(space.getName()) == FAMILY_UNKNOWN) {
        space = Resource("/ColorSpace", space);
    }
    // An image without a usable space gets a handle of unknown family with no components, so
    // GetImageColorSpace has a handle to give for each image of the content.
    extra->colorSpace = impl.ColorSpaceHandle(document, space.isNull() ? QPDFObjectHandle::newName("/Unknown") : space);
    THandle handle = 0;
    // PDF draws each image into the unit square and lets the CTM place it. With 200 0 0 100 50 60
    // the box runs from (50, 60) to (250, 160), before the clip.
    CElement& element = AddElement(ELEMENT_IMAGE, ClipOr(MappedRect(state.ctm, 0, 0, 1, 1)), handle);
    element.extra = std::move(extra);
}

void CContentInterpreter::DrawXObject(QPDFObjectHandle name)
{
    QPDFObjectHandle xobject = Resource("/XObject", name);
    if (!xobject.isStream()) {
        return;
    }
    QPDFObjectHandle dictionary = xobject.getDict();
    QPDFObjectHandle subtype = dictionary.getKey("/Subtype");
    if (subtype.isNameAndEquals("/Image")) {
        ImageElement(dictionary, xobject, false);
        return;
    }
    if (!subtype.isNameAndEquals("/Form")) {
        return;
    }
    TMatrix formMatrix = IdentityMatrix;
    // An absent /Matrix leaves the identity, so the form is then drawn directly under the CTM.
    ReadMatrix(dictionary.getKey("/Matrix"), formMatrix);
    // Form space goes through the form's own matrix first and then through the CTM. The product
    // becomes the element's matrix, from which AcquireFormContent later starts reading the form.
    const TMatrix matrix = ConcatMatrices(formMatrix, state.ctm);
    double r[4] = {0, 0, 0, 0};
    const bool hasBox = ReadRect(dictionary.getKey("/BBox"), r);
    auto extra = std::make_unique<CElementExtra>();
    extra->object = xobject;
    // The form's stream is not read here. What reading it will need is kept with the element: the
    // forms already being drawn, to notice a cycle, and the resources in force, for a form that
    // has none of its own.
    extra->formPath = formPath;
    extra->resources = resources;
    THandle handle = 0;
    CElement& element = AddElement(ELEMENT_FORM, hasBox ? ClipOr(MappedRect(matrix, r[0], r[1], r[2], r[3])) : CPageBox{}, handle);
    element.matrix = FixedMatrixOf(matrix);
    element.extra = std::move(extra);
}

void CContentInterpreter::DrawShading(QPDFObjectHandle name)
{
    QPDFObjectHandle shading = Resource("/Shading", name);
    if (!shading.isDictionary() && !shading.isStream()) {
        return;
    }
    QPDFObjectHandle dictionary = shading.isStream() ? shading.getDict() : shading;
    double r[4] = {0, 0, 0, 0};
    // The shading fills the clip; its own box, when it has one, bounds it.
    CPageBox box = state.clip;
    if (ReadRect(dictionary.getKey("/BBox"), r)) {
        box = ClipOr(MappedRect(state.ctm, r[0], r[1], r[2], r[3]));
    } else if (!state.clipped) {
        // With neither a clip nor a box of its own, nothing bounds the shading, and it is recorded
        // with the empty box.
        box = CPageBox{};
    }
    auto extra = std::make_unique<CElementExtra>();
    extra->object = shading;
    THandle handle = 0;
    CElement& element = AddElement(ELEMENT_SHADING, box, handle);
    element.extra = std::move(extra);
}

void CContentInterpreter::InlineImage()
{
    // Names and values must come in pairs, so an odd number of entries means a broken dictionary.
    // The image is then dropped and the collected entries with it.
    if (!haveInlineData || inText != 0 || inlineEntries.size() % 2 != 0) {
        inlineEntries.clear();
        haveInlineData = false;
        return;
    }
    QPDFObjectHandle dictionary = QPDFObjectHandle::newDictionary();
    for (std::size_t i = 0; i < inlineEntries.size(); i += 2) {
        if (!inlineEntries[i].isName()) {
            inlineEntries.clear();
            return;
        }
        // A key given twice keeps its last value.
        dictionary.replaceKey(inlineEntries[i].getName(), inlineEntries[i + 1]);
    }
    inlineEntries.clear();
    haveInlineData = false;
    // The null stream marks an inline image: it has no object in the file, so IsImageCosObject
    // answers false and it has no linked mask.
    ImageElement(dictionary, QPDFObjectHandle::newNull(), true);
}

bool CContentInterpreter::MarkedDictionary(CElementExtra& extra, QPDFObjectHandle properties)
{
    if (properties.isDictionary()) {
        // The dictionary may be written in the stream itself or named in the /Properties
        // resources. The flag tells the two apart for MarkedDict, because an inline one is no
        // object of the file.
        extra.object = properties;
        extra.inlineDictionary = true;
    } else if (properties.isName()) {
        QPDFObjectHandle named = Resource("/Properties", properties);
        if (!named.isDictionary()) {
            // A name without its resource: the operator is skipped.
            return false;
        }
        extra.object = named;
    } else {
        return false;
    }
    extra.hasDictionary = true;
    QPDFObjectHandle mcid = extra.object.getKey("/MCID");
    if (mcid.isInteger()) {
        // Stays untouched without an integer /MCID. Callers take a negative number as having none.
        extra.mcid = mcid.getIntValue();
    }
    return true;
}

void CContentInterpreter::BeginMarkedContent(bool withProperties)
{
    auto extra = std::make_unique<CElementExtra>();
    // A sequence with wrong operands, or nested too deep, is no container;
    // its EMC still closes it.
    if (!operands[0].isName() || (withProperties && !MarkedDictionary(*extra, operands[1]))
        || containers.size() >= MaxMarkedDepth) {
        sequences.push_back(false);
        return;
    }
    sequences.push_back(true);
    // qpdf returns names with their slash, and the tag is kept without it.
    extra->tag = operands[0].getName().substr(1);
    THandle handle = 0;
    // The container is added before its own content becomes the target, so it joins the list of
    // the sequence around it and not its own.
    CElement& element = AddElement(ELEMENT_CONTAINER, CPageBox{}, handle);
    const THandle content = NewHandle();
    CContent& list = impl.contents[content];
    list.document = &document;
    list.tree = &tree;
    // A content list has a handle just as elements do, and FreeTree erases only what is listed, so
    // it must be entered here too.
    tree.handles.push_back(content);
    extra->content = content;
    if (extra->mcid >= 0) {
        // With the same number used twice in one stream the first container is kept, because
        // emplace does not overwrite.
        tree.mcids.emplace(extra->mcid, handle);
    }
    element.extra = std::move(extra);
    targets.push_back(content);
    containers.push_back(handle);
}

void CContentInterpreter::EndMarkedContent()
{
    // The sequence's box holds the boxes of what it holds.
    CContent& content = impl.contents[targets.back()];
    CPageBox box;
    // Inner sequences close before outer ones, so the box of a nested container is already
    // complete when it is added here. Places have the empty box and add nothing.
    for (THandle item : content.elements) {
        box.Add(BoxOf(impl.elements[item].bbox));
    }
    content.attributes.BBox = box.Fixed();
    // The box is written in two places, since a caller may ask either the container element or its
    // content for it.
    impl.elements[containers.back()].bbox = box.Fixed();
    targets.pop_back();
    containers.pop_back();
}

// A place is a single spot in the content: unlike BMC and BDC it opens nothing, so no EMC belongs
// to it and the stacks are untouched.
void CContentInterpreter::MarkedPoint(bool withProperties)
{
    if (!operands[0].isName()) {
        return;
    }
    auto extra = std::make_unique<CElementExtra>();
    extra->tag = operands[0].getName().substr(1);
    if (withProperties && !MarkedDictionary(*extra, operands[1])) {
        return;
    }
    THandle handle = 0;
    CElement& element = AddElement(ELEMENT_PLACE, CPageBox{}, handle);
    element.extra = std::move(extra);
}

} // namespace

int CQpdfLibrary::CImpl::Interpret(CDocument& document, QPDFObjectHandle streams, QPDFObjectHandle resources,
    const CFixedMatrix& matrix, const std::vector<QPDFObjGen>& formPath, const CContentAttributes& attributes,
    const std::string& key, THandle& root)
{
    auto owned = std::make_unique<CTree>();
    CTree* tree = owned.get();
    tree->document = &document;
    tree->key = key;
    // The tree is registered before anything is read, so that a failure can be undone by FreeTree.
    // It lives on the heap behind its own pointer, which the elements keep, so the map may grow
    // freely.
    trees.emplace(tree, std::move(owned));
    const int code = Guard([&]() {
        tree->root = NewHandle();
        tree->handles.push_back(tree->root);
        CContent& content = contents[tree->root];
        content.document = &document;
        content.tree = tree;
        content.attributes = attributes;
        // A page without /Contents is valid and gives an empty root content.
        if (!streams.isNull()) {
            CContentInterpreter interpreter(*this, document, *tree, resources, MatrixOfFixed(matrix), formPath);
            QPDFObjectHandle::parseContentStream(streams, &interpreter);
        }
        return static_cast<int>(PDFLIB_OK);
    });
    if (code != PDFLIB_OK) {
        // Elements made before the failure go with the tree, so a stream is either read to its end
        // or leaves nothing behind.
        FreeTree(tree);
        // Anything but a lack of memory is a stream that cannot be read.
        return code == PDFLIB_NO_MEMORY ? code : PDFLIB_BAD_OBJECT;
    }
    // Only trees with a key can be found again. The content of a form drawn on a page has none,
    // since its positions depend on where it was drawn.
    if (!key.empty()) {
        document.trees[key] = tree;
    }
    // The caller receives the root already held once. The hold is counted both on the item and on
    // the tree, and the tree's count must stay the sum of those of its items.
    ++contents[tree->root].holds;
    ++tree->holds;
    root = tree->root;
    return PDFLIB_OK;
}

void CQpdfLibrary::CImpl::FreeTree(CTree* tree)
{
    // The list mixes handles of contents and of elements. Each is erased from both tables, and the
    // erase that finds nothing does no harm.
    for (THandle handle : tree->handles) {
        contents.erase(handle);
        elements.erase(handle);
    }
    // The document's entry is removed only when it still points at this tree. This has to come
    // before the last line, which destroys the tree and the key with it.
    if (!tree->key.empty()) {
        auto it = tree->document->trees.find(tree->key);
        if (it != tree->document->trees.end() && it->second == tree) {
            tree->document->trees.erase(it);
        }
    }
    trees.erase(tree);
}

void CQpdfLibrary::CImpl::ForgetContents(CDocument& document)
{
    // The trees are collected first because FreeTree erases from the map this loop walks, which
    // would invalidate the iterator. Holds are not asked: handles into these trees are void
    // afterwards.
    std::vector<CTree*> owned;
    for (auto& [tree, record] : trees) {
        if (tree->document == &document) {
            owned.push_back(tree);
        }
    }
    for (CTree* tree : owned) {
        FreeTree(tree);
    }
    for (auto it = colorSpaces.begin(); it != colorSpaces.end();) {
        it = it->second.document == &document ? colorSpaces.erase(it) : std::next(it);
    }
    document.colorSpaces.clear();
}

int CQpdfLibrary::CImpl::StandaloneTree(CDocument& document, QPDFObjectHandle owner, CTree*& result)
{
    // The key is the owner's object number, so a page read for its content and the same page read
    // for the structure tree share one tree and its handles.
    const std::string key = ObjectKey(owner);
    auto it = document.trees.find(key);
    if (it != document.trees.end()) {
        result = it->second;
        return PDFLIB_OK;
    }
    THandle root = 0;
    int code = PDFLIB_OK;
    if (owner.isStream()) {
        // A form XObject read for the structure tree: in its own space.
        QPDFObjectHandle dictionary = owner.getDict();
        CContentAttributes attributes;
        double r[4];
        if (ReadRect(dictionary.getKey("/BBox"), r)) {
            attributes.BBox = FixedRect(r);
        }
        TMatrix matrix = IdentityMatrix;
        ReadMatrix(dictionary.getKey("/Matrix"), matrix);
        attributes.Matrix = FixedMatrixOf(matrix);
        // The form itself is the first entry of the path, so drawing it again from inside is
        // recognised as a cycle. Its own matrix is only reported in the attributes, not applied to
        // the elements.
        code = Interpret(document, owner, dictionary.getKey("/Resources"), FixedMatrixOf(IdentityMatrix), {owner.getObjGen()},
            attributes, key, root);
    } else {
        // A page starts from the identity, so its elements are in the page's default user space.
        // Its resources may come from a parent in the page tree.
        code = Interpret(document, owner.getKey("/Contents"), Inherited(owner, "/Resources"), FixedMatrixOf(IdentityMatrix),
            {}, CContentAttributes{}, key, root);
    }
    if (code != PDFLIB_OK) {
        return code;
    }
    // Read on its own, the tree starts without a hold.
    --contents[root].holds;
    result = contents[root].tree;
    --result->holds;
    return PDFLIB_OK;
}

int CQpdfLibrary::CImpl::FindMarkedContent(CDocument& document, QPDFObjectHandle owner, long long mcid, THandle& element)
{
    element = 0;
    // Direct objects are turned away because the tree is stored under the object number, which
    // they all share. Nothing found is no error: the answer is PDFLIB_OK with element 0.
    if (!owner.isIndirect() || !(owner.isDictionary() || owner.isStream())) {
        return PDFLIB_OK;
    }
    CTree* tree = nullptr;
    if (const int code = StandaloneTree(document, owner, tree); code != PDFLIB_OK) {
        return code;
    }
    auto it = tree->mcids.find(mcid);
    if (it != tree->mcids.end()) {
        element = it->second;
    }
    return PDFLIB_OK;
}

// Operations -----------------------------------------------------------------------------

namespace {

// Runs an operation on an element of one of the given types.
template <class F>
int OnElement(CQpdfLibrary::CImpl& impl, THandle handle, std::initializer_list<int> types, F&& operation)
{
    CElement* element = impl.FindElement(handle);
    if (element == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    // An empty list accepts each type. A live handle of the wrong type is PDFLIB_BAD_OBJECT, so a
    // caller can tell it from a dead one. The operation may then use fields that exist for these
    // types alone.
    if (types.size() != 0 && std::find(types.begin(), types.end(), element->type) == types.end()) {
        return PDFLIB_BAD_OBJECT;
    }
    return Guard([&]() { return static_cast<int>(operation(*element)); });
}

} // namespace

int CQpdfLibrary::AcquirePageContent(THandle handle, THandle& content)
{
    CPage* page = impl->FindPage(handle);
    if (page == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    // The remembered handle may be dead: a caller who releases the content through ReleaseElement
    // can free the tree without the page knowing. So the table is asked before the handle is used
    // again.
    if (page->content != 0 && impl->contents.count(page->content) != 0) {
        return AcquireElement(page->content) == PDFLIB_OK ? (content = page->content, PDFLIB_OK) : PDFLIB_UNKNOWN;
    }
    CDocument& document = *page->document;
    CTree* tree = nullptr;
    const int code = Guard([&]() {
        return impl->StandaloneTree(document, document.pages[static_cast<std::size_t>(page->index)], tree);
    });
    if (code != PDFLIB_OK) {
        return code;
    }
    page->content = tree->root;
    // StandaloneTree gives a tree without a hold from this call, so one is taken here. Each
    // successful call needs one ReleasePageContent.
    AcquireElement(tree->root);
    content = tree->root;
    return PDFLIB_OK;
}

int CQpdfLibrary::ReleasePageContent(THandle handle)
{
    CPage* page = impl->FindPage(handle);
    if (page == nullptr || page->content == 0) {
        return PDFLIB_BAD_HANDLE;
    }
    const THandle content = page->content;
    const int code = ReleaseElement(content);
    // The page forgets the content only when the tree is gone. While others hold it the handle
    // stays, and the next acquire returns the same one.
    if (impl->contents.count(content) == 0) {
        page->content = 0;
    }
    return code;
}

int CQpdfLibrary::AcquireElement(THandle handle)
{
    CTree* tree = nullptr;
    if (CContent* content = impl->FindContent(handle)) {
        // The item's count shows what this handle was acquired for, and the tree's count decides
        // when everything is freed. Raising only one would break the release.
        ++content->holds;
        tree = content->tree;
    } else if (CElement* element = impl->FindElement(handle)) {
        ++element->holds;
        tree = element->tree;
    } else {
        // Fonts and text live as long as their document: not counted.
        return IsFontHandle(handle) ? PDFLIB_OK : PDFLIB_BAD_HANDLE;
    }
    ++tree->holds;
    return PDFLIB_OK;
}

int CQpdfLibrary::ReleaseElement(THandle handle)
{
    CTree* tree = nullptr;
    // The count must be above 0, so a handle released more often than it was acquired is answered
    // with PDFLIB_BAD_HANDLE and cannot free a tree that others still hold.
    if (CContent* content = impl->FindContent(handle); content != nullptr && content->holds > 0) {
        --content->holds;
        tree = content->tree;
    } else if (CElement* element = impl->FindElement(handle); element != nullptr && element->holds > 0) {
        --element->holds;
        tree = element->tree;
    } else {
        return IsFontHandle(handle) ? PDFLIB_OK : PDFLIB_BAD_HANDLE;
    }
    // Any item's hold keeps the whole tree alive, its siblings included. At 0 they all go
    // together, so neither content nor element may be touched after this.
    if (--tree->holds == 0) {
        impl->FreeTree(tree);
    }
    return PDFLIB_OK;
}

int CQpdfLibrary::GetHeldElementCount() const
{
    // Counts holds, not items: a content acquired three times adds 3. Zero means that everything
    // acquired has been released.
    int count = 0;
    for (const auto& [handle, content] : impl->contents) {
        count += content.holds;
    }
    for (const auto& [handle, element] : impl->elements) {
        count += element.holds;
    }
    return count;
}

int CQpdfLibrary::GetElementType(THandle handle, int& type)
{
    return OnElement(*impl, handle, {}, [&](CElement& element) {
        type = element.type;
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetElementBBox(THandle handle, CFixedRect& box)
{
    return OnElement(*impl, handle, {}, [&](CElement& element) {
        box = element.bbox;
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetElementMatrix(THandle handle, CFixedMatrix& matrix)
{
    return OnElement(*impl, handle, {}, [&](CElement& element) {
        matrix = element.matrix;
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetElementGraphicsState(THandle handle, CGraphicsState& state)
{
    return OnElement(*impl, handle, {ELEMENT_PATH, ELEMENT_TEXT}, [&](CElement& element) {
        // Only paths and text store a state index, which is why the other types are refused above.
        // The state is copied out and stays usable after the element is gone.
        state = element.tree->states[element.state];
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetContentElementCount(THandle handle, int& count)
{
    CContent* content = impl->FindContent(handle);
    if (content == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    // The size is capped so that it fits an int, the type in which GetContentElement takes its
    // index.
    count = static_cast<int>(std::min<std::size_t>(content->elements.size(), INT_MAX));
    return PDFLIB_OK;
}

int CQpdfLibrary::GetContentElement(THandle handle, int index, THandle& element)
{
    CContent* content = impl->FindContent(handle);
    // An index out of range is answered like an unknown handle.
    if (content == nullptr || index < 0 || static_cast<std::size_t>(index) >= content->elements.size()) {
        return PDFLIB_BAD_HANDLE;
    }
    // The handle is lent without a hold: it lives only as long as something in its tree is held. A
    // caller who wants to keep it must call AcquireElement.
    element = content->elements[static_cast<std::size_t>(index)];
    return PDFLIB_OK;
}

int CQpdfLibrary::GetContentAttributes(THandle handle, CContentAttributes& attributes)
{
    CContent* content = impl->FindContent(handle);
    if (content == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    attributes = content->attributes;
    return PDFLIB_OK;
}

int CQpdfLibrary::GetPathPaintOp(THandle handle, int& paintOp)
{
    return OnElement(*impl, handle, {ELEMENT_PATH}, [&](CElement& element) {
        paintOp = element.paintOp;
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetPathData(THandle handle, std::int32_t* buffer, int& count)
{
    return OnElement(*impl, handle, {ELEMENT_PATH}, [&](CElement& element) {
        if (element.pathCount > static_cast<std::size_t>(INT_MAX)) {
            return PDFLIB_DAMAGED;
        }
        const int needed = static_cast<int>(element.pathCount);
        // Meant to be called twice, first with a null buffer to learn the size. A buffer that is
        // too small is left untouched and the answer is still PDFLIB_OK, so the caller must
        // compare counts: a lone rectangle needs 5, and given 3 nothing is copied and count
        // becomes 5.
        if (buffer != nullptr && count >= needed && needed != 0) {
            std::memcpy(buffer, element.tree->pathData.data() + element.pathOffset,
                element.pathCount * sizeof(std::int32_t));
        }
        count = needed;
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetImageAttributes(THandle handle, CImageAttributes& attributes)
{
    return OnElement(*impl, handle, {ELEMENT_IMAGE}, [&](CElement& element) {
        attributes = element.extra->image;
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetImageColorSpace(THandle handle, THandle& colorSpace)
{
    return OnElement(*impl, handle, {ELEMENT_IMAGE}, [&](CElement& element) {
        colorSpace = element.extra->colorSpace;
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetLinkedImage(THandle handle, THandle& linked)
{
    return OnElement(*impl, handle, {ELEMENT_IMAGE}, [&](CElement& element) {
        CElementExtra& extra = *element.extra;
        // The mask's element is made at the first request and remembered, so later calls return
        // the same handle and each adds a hold.
        if (extra.linked == 0) {
            QPDFObjectHandle dictionary = extra.object.isStream() ? extra.object.getDict() : QPDFObjectHandle::newNull();
            // /SMask is preferred, and /Mask counts only when it is a stream. An inline image has
            // no stream, so its dictionary is null and it is answered with PDFLIB_BAD_OBJECT.
            QPDFObjectHandle mask = dictionary.isDictionary() ? dictionary.getKey("/SMask") : dictionary;
            if (!mask.isStream() && dictionary.isDictionary()) {
                mask = dictionary.getKey("/Mask");
            }
            if (!mask.isStream()) {
                return PDFLIB_BAD_OBJECT;
            }
            // The mask is drawn where the image is; it joins no content.
            auto maskExtra = std::make_unique<CElementExtra>();
            maskExtra->object = mask;
            QPDFObjectHandle maskDictionary = mask.getDict();
            auto integer = [](QPDFObjectHandle value) {
                return value.isInteger() ? static_cast<std::int32_t>(std::clamp<long long>(value.getIntValue(), 0, INT32_MAX)) : 0;
            };
            maskExtra->image.Width = integer(maskDictionary.getKey("/Width"));
            maskExtra->image.Height = integer(maskDictionary.getKey("/Height"));
            maskExtra->image.BitsPerComponent = integer(maskDictionary.getKey("/BitsPerComponent"));
            maskExtra->colorSpace = impl->ColorSpaceHandle(*element.document, QPDFObjectHandle::newName("/DeviceGray"));
            const THandle maskHandle = NewHandle();
            CElement& maskElement = impl->elements[maskHandle];
            maskElement.document = element.document;
            maskElement.tree = element.tree;
            maskElement.type = ELEMENT_IMAGE;
            maskElement.bbox = element.bbox;
            maskElement.matrix = element.matrix;
            maskElement.extra = std::move(maskExtra);
            // Though it joins no content list, the mask must be in the tree's handles, or it would
            // outlive the tree it points to.
            element.tree->handles.push_back(maskHandle);
            extra.linked = maskHandle;
        }
        CElement& maskElement = impl->elements[extra.linked];
        // The hold is taken on the mask and on the tree, as AcquireElement does, and is given back
        // by ReleaseElement with the linked handle. Until then it also keeps the image's own tree
        // alive.
        ++maskElement.holds;
        ++maskElement.tree->holds;
        linked = extra.linked;
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::IsImageCosObject(THandle handle, bool& isObject)
{
    return OnElement(*impl, handle, {ELEMENT_IMAGE}, [&](CElement& element) {
        // An inline image was given a null object, so this tells whether GetImageCosObject can
        // succeed.
        isObject = element.extra->object.isStream();
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetImageCosObject(THandle handle, CCosObj& object)
{
    return OnElement(*impl, handle, {ELEMENT_IMAGE}, [&](CElement& element) {
        if (!element.extra->object.isStream()) {
            return PDFLIB_BAD_OBJECT;
        }
        object = impl->Intern(*element.document, element.extra->object);
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::GetFormCosObject(THandle handle, CCosObj& object)
{
    return OnElement(*impl, handle, {ELEMENT_FORM}, [&](CElement& element) {
        object = impl->Intern(*element.document, element.extra->object);
        return PDFLIB_OK;
    });
}

int CQpdfLibrary::AcquireFormContent(THandle handle, THandle& content)
{
    CElement* element = impl->FindElement(handle);
    if (element == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    if (element->type != ELEMENT_FORM) {
        return PDFLIB_BAD_OBJECT;
    }
    CElementExtra& extra = *element->extra;
    // The content of an earlier call is used again if it still exists. Its tree is freed at its
    // last release without telling this element, so the handle alone proves nothing.
    if (extra.content != 0 && impl->contents.count(extra.content) != 0) {
        AcquireElement(extra.content);
        content = extra.content;
        return PDFLIB_OK;
    }
    // A form drawn inside itself would be drawn without end.
    const QPDFObjGen form = extra.object.getObjGen();
    // Say the page draws form A, and A draws B. A's element has an empty path, B's has {A}, and an
    // A drawn inside B has {A, B}, which already contains A and is refused.
    if (extra.formPath.size() >= MaxFormDepth
        || std::find(extra.formPath.begin(), extra.formPath.end(), form) != extra.formPath.end()) {
        return PDFLIB_BAD_OBJECT;
    }
    CDocument& document = *element->document;
    const CFixedMatrix matrix = element->matrix;
    std::vector<QPDFObjGen> path = extra.formPath;
    path.push_back(form);
    THandle root = 0;
    const int code = Guard([&]() {
        QPDFObjectHandle dictionary = extra.object.getDict();
        QPDFObjectHandle resources = dictionary.getKey("/Resources");
        CContentAttributes attributes;
        double r[4];
        if (ReadRect(dictionary.getKey("/BBox"), r)) {
            attributes.BBox = FixedRect(r);
        }
        TMatrix formMatrix = IdentityMatrix;
        ReadMatrix(dictionary.getKey("/Matrix"), formMatrix);
        attributes.Matrix = FixedMatrixOf(formMatrix);
        // A form without resources of its own uses those of the content that draws it. The
        // element's matrix is the starting CTM, and the empty key keeps this tree private: the
        // same form drawn elsewhere has other positions and needs its own.
        return impl->Interpret(document, extra.object, resources.isDictionary() ? resources : extra.resources, matrix,
            path, attributes, std::string(), root);
    });
    if (code != PDFLIB_OK) {
        return code;
    }
    // Interpret has already taken the hold that this caller must release. The form's tree is
    // separate from the one holding the element, so releasing one does not free the other.
    extra.content = root;
    content = root;
    return PDFLIB_OK;
}

namespace {

int MarkedTag(CQpdfLibrary::CImpl& impl, THandle handle, int type, const char*& tag)
{
    return OnElement(impl, handle, {type}, [&](CElement& element) {
        // The pointer leads into the element's own string, so it is valid only while the tree
        // lives; a caller who needs the tag longer must copy it.
        tag = element.extra->tag.c_str();
        return PDFLIB_OK;
    });
}

int MarkedDict(CQpdfLibrary::CImpl& impl, THandle handle, int type, CMarkedDictionary& dictionary)
{
    return OnElement(impl, handle, {type}, [&](CElement& element) {
        CMarkedDictionary result;
        // A mark without a dictionary is no error: the call returns PDFLIB_OK and Found is not
        // set. The result is built apart, so nothing from the caller's earlier use stays in it.
        if (element.extra->hasDictionary) {
            result.Object = impl.Intern(*element.document, element.extra->object);
            result.Inline = element.extra->inlineDictionary;
            result.Found = true;
        }
        dictionary = result;
        return PDFLIB_OK;
    });
}

} // namespace

int CQpdfLibrary::GetPlaceTag(THandle place, const char*& tag)
{
    return MarkedTag(*impl, place, ELEMENT_PLACE, tag);
}

int CQpdfLibrary::GetPlaceDictionary(THandle place, CMarkedDictionary& dictionary)
{
    return MarkedDict(*impl, place, ELEMENT_PLACE, dictionary);
}

int CQpdfLibrary::GetContainerTag(THandle container, const char*& tag)
{
    return MarkedTag(*impl, container, ELEMENT_CONTAINER, tag);
}

int CQpdfLibrary::GetContainerDictionary(THandle container, CMarkedDictionary& dictionary)
{
    return MarkedDict(*impl, container, ELEMENT_CONTAINER, dictionary);
}

int CQpdfLibrary::AcquireContainerContent(THandle container, THandle& content)
{
    CElement* element = impl->FindElement(container);
    if (element == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    if (element->type != ELEMENT_CONTAINER) {
        return PDFLIB_BAD_OBJECT;
    }
    // The list was made together with the container and lies in the same tree, so nothing is read
    // here and the container's own life is extended by the hold too.
    const THandle list = element->extra->content;
    const int code = AcquireElement(list);
    if (code == PDFLIB_OK) {
        content = list;
    }
    return code;
}

int CQpdfLibrary::GetContainerStructElement(THandle container, CCosObj owner, CCosObj& result)
{
    // The owner is the page or form whose stream holds the container. The caller has to name it,
    // because marked-content numbers are unique only within one stream.
    CEntry* ownerEntry = impl->FindObject(owner);
    if (ownerEntry == nullptr) {
        return PDFLIB_BAD_HANDLE;
    }
    QPDFObjectHandle ownerObject = ownerEntry->object;
    return OnElement(*impl, container, {ELEMENT_CONTAINER}, [&](CElement& element) {
        if (element.extra->mcid < 0) {
            return PDFLIB_BAD_OBJECT;
        }
        QPDFObjectHandle dictionary = ownerObject.isStream() ? ownerObject.getDict() : ownerObject;
        // The lookup goes in two steps: the owner's /StructParents is a key into the structure's
        // parent tree, which gives an array, and the MCID is the index into it. With
        // /StructParents 4 and MCID 2 the answer is the third entry of the array under 4.
        QPDFObjectHandle key = dictionary.isDictionary() ? dictionary.getKey("/StructParents")
                                                         : QPDFObjectHandle::newNull();
        QPDF& pdf = *element.document->pdf;
        QPDFObjectHandle tree = pdf.getRoot().getKey("/StructTreeRoot").getKey("/ParentTree");
        if (!key.isInteger() || !tree.isDictionary()) {
            return PDFLIB_BAD_OBJECT;
        }
        // The last argument turns off qpdf's repair of a damaged tree, so a lookup never changes
        // the document.
        QPDFNumberTreeObjectHelper helper(tree, pdf, false);
        QPDFObjectHandle parents;
        // A number beyond the array's end is refused here, which also makes the narrowing cast
        // below lossless.
        if (!helper.findObject(key.getIntValue(), parents) || !parents.isArray()
            || element.extra->mcid >= parents.getArrayNItems()) {
            return PDFLIB_BAD_OBJECT;
        }
        QPDFObjectHandle structElement = parents.getArrayItem(static_cast<int>(element.extra->mcid));
        if (!structElement.isDictionary()) {
            return PDFLIB_BAD_OBJECT;
        }
        result = impl->Intern(*element.document, structElement);
        return PDFLIB_OK;
    });
}

namespace {

// The pointer leads into the table and is good only for immediate use: ForgetContents removes the
// entries of a document. On an unknown handle space stays null, so callers look at the code first.
int OnColorSpace(CQpdfLibrary::CImpl& impl, THandle handle, CColorSpace*& space)
{
    auto it = impl.colorSpaces.find(handle);
    if (it == impl.colorSpaces.end()) {
        return PDFLIB_BAD_HANDLE;
    }
    space = &it->second;
    return PDFLIB_OK;
}

} // namespace

int CQpdfLibrary::GetColorSpaceFamily(THandle handle, int& family)
{
    CColorSpace* space = nullptr;
    const int code = OnColorSpace(*impl, handle, space);
    if (code == PDFLIB_OK) {
        family = space->family;
    }
    return code;
}

int CQpdfLibrary::GetColorSpaceComponentCount(THandle handle, int& count)
{
    CColorSpace* space = nullptr;
    const int code = OnColorSpace(*impl, handle, space);
    if (code == PDFLIB_OK) {
        // Worked out when the handle was made, and at most 4. Zero means a pattern, an unknown
        // family, or parameters that could not be read.
        count = space->components;
    }
    return code;
}

int CQpdfLibrary::GetColorSpaceCosObject(THandle handle, CCosObj& object)
{
    CColorSpace* space = nullptr;
    const int code = OnColorSpace(*impl, handle, space);
    if (code == PDFLIB_OK) {
        object = space->object;
    }
    return code;
}

} // namespace PdfLib

/*
 * Checks the path from a binary DXF to the text of the output dialect, and some of its steps
 * alone. Drawings are written as short scripts, which groups_of parses and binary encodes; convert
 * then reads, rebuilds and writes them, and turns the output back into a script to compare. The
 * first tests call the ordering of groups directly, without any bytes. The later ones look for
 * fragments of the converted script, or for the text of an error with its byte offset.
 */
#include <bit>

#include <gmock/gmock.h>

#include "base/text.hpp"
#include "dxf/binary_reader.hpp"
#include "dxf/entities.hpp"
#include "dxf/group_template.hpp"
#include "dxf/guid.hpp"
#include "dxf/text_writer.hpp"
#include "dxf/tiangong.hpp"

namespace velka::dxf {
namespace {

using testing::HasSubstr;
using testing::Not;

// Narrow spends one byte on a code below 255 and writes a larger one as FF and two bytes; Wide
// spends two bytes on each code.
enum class Codes { Narrow, Wide };

// Gives the bytes in the host's order. The callers that cut the result with substr rely on the low
// bytes coming first, so they need a little-endian host.
template <typename Number>
std::string bytes_of(Number number) {
    const auto bytes = std::bit_cast<std::array<char, sizeof number>>(number);
    return {bytes.begin(), bytes.end()};
}

// Groups are written "0=LINE 10=1.5": the value of a code that holds numbers is one.
Groups groups_of(std::string_view script) {
    // Words are split at spaces, so a value in a script cannot hold one. It can hold further
    // equals signs, as the code ends at the first.
    Groups groups;
    for (const auto word : split(script, " ")) {
        // Scripts built from an empty part have two spaces in a row, as drawing_of("", "") does,
        // and the gap between them is no group.
        if (word.empty()) continue;
        const auto code = parse_number<GroupCode>(word.substr(0, word.find('='))).value();
        const auto value = word.substr(word.find('=') + 1);
        // Codes outside these two lists become texts, handles such as 330=1F among them. The
        // ranges must agree with the widths that the binary reader expects, or the bytes after
        // such a group are read out of step.
        if ((code >= 10 && code < 60) || (code >= 210 && code < 240) || code == 1040) {
            groups.push_back({code, parse_number<double>(value).value()});
        } else if ((code >= 60 && code < 100) || code == 370 || code == 440) {
            groups.push_back({code, parse_number<std::int64_t>(value).value()});
        } else {
            groups.push_back({code, std::string(value)});
        }
    }
    return groups;
}

// The reverse of groups_of, except that a real and an integer of the same value look alike in it,
// so a test of the kind of a value has to compare the groups themselves.
std::string script_of(const Groups& groups) {
    std::vector<std::string> words;
    for (const auto& group : groups) {
        std::visit(
            [&](const auto& value) { words.push_back(fmt::format("{}={}", group.code, value)); },
            group.value);
    }
    return join(words, " ");
}

std::string binary(std::string_view script, Codes codes = Codes::Wide) {
    std::string bytes(BINARY_SENTINEL);
    for (const auto& group : groups_of(script)) {
        // In the narrow form code 310 becomes FF 36 01, while code 8 is the single byte 08.
        if (codes == Codes::Narrow && group.code >= 255) bytes += '\xFF';
        bytes += bytes_of(group.code).substr(0, codes == Codes::Narrow && group.code < 255 ? 1 : 2);
        if (const auto* const real = std::get_if<double>(&group.value)) {
            bytes += bytes_of(*real);
        } else if (const auto* const integer = std::get_if<std::int64_t>(&group.value)) {
            // Codes 90 to 99 take four bytes and the other integers two. A larger value loses its
            // high bytes: 70=70000 would be written as 4464.
            bytes += bytes_of(*integer).substr(0, group.code >= 90 && group.code < 100 ? 4 : 2);
        } else if (group.code == 310) {
            // A chunk has its length in one byte in front and no zero behind, so it may hold zeros
            // but at most 255 bytes. The script 310=\x01\xFE becomes 02 01 FE after the code.
            bytes += static_cast<char>(group.text().size()) + std::string(group.text());
        } else {
            // The zero ends the text, and the offsets expected further down count it.
            bytes += std::string(group.text()) + '\0';
        }
    }
    return bytes;
}

// Knows two characters of GBK; the second byte of the second is a backslash.
std::optional<std::string> decode_little_gbk(unsigned code_page, std::string_view bytes) {
    const auto text = replace_all(replace_all(bytes, "\xB0\xE5", "板"), "\x81\\", "乗");
    // A half character such as a lone B0 survives both replacements, fails the UTF-8 check and
    // makes the decoding fail. The tests of damaged texts depend on this.
    return code_page == 936 && is_valid_utf8(text) ? std::optional(text) : std::nullopt;
}

// The output as a script, or the failure's text.
std::string convert(std::string_view bytes) {
    auto drawing = read_binary_dxf(bytes, decode_little_gbk);
    // An error comes back as plain text, so that a test can compare it like any other output.
    if (!drawing) return drawing.error().text();
    std::string text;
    EXPECT_TRUE(write_text_dxf(build_tiangong_dxf(std::move(*drawing), "a.dxf"),
                               [&](std::string_view block) {
                                   text += block;
                                   return Result<>();
                               }));
    // Text DXF puts the code on one line and the value on the next. A line break inside a value
    // would shift the pairs that follow.
    const auto lines = split(text, "\r\n");
    std::string script;
    // The text ends with a line break, which leaves an empty last piece; the bound on index + 1
    // passes over it.
    for (std::size_t index = 0; index + 1 < lines.size(); index += 2) {
        // Every group is followed by a space, the last one too. An expected fragment that ends
        // with a space thus checks that the value ends there: "5=2 " does not match 5=20.
        script.append(trim(lines[index])).append("=").append(lines[index + 1]).append(" ");
    }
    return script;
}

// Puts the header and the entities into the least that makes a whole drawing; either may be empty.
std::string drawing_of(const std::string& header, const std::string& entities) {
    return "0=SECTION 2=HEADER " + header + " 0=ENDSEC 0=SECTION 2=ENTITIES " + entities +
           " 0=ENDSEC 0=EOF";
}

// As R13 and R14 have it: markers and handles, but no owners, layouts or plot styles.
constexpr std::string_view R13_DRAWING =
    "999=comment 0=SECTION 2=HEADER 9=$ACADVER 1=AC1012 9=$DWGCODEPAGE 3=ansi_936 "
    "9=$HANDSEED 5=10 9=$EXTMIN 10=1 20=2 0=ENDSEC "
    "0=SECTION 2=TABLES 0=TABLE 2=LTYPE 5=1 0=LTYPE 5=2 2=DASHED 73=2 49=0.5 49=-0.25 0=ENDTAB "
    "0=TABLE 2=DIMSTYLE 0=DIMSTYLE 105=3 2=TICKS 70=0 5=dot 6= 0=ENDTAB "
    "0=TABLE 2=BLOCK_RECORD 0=BLOCK_RECORD 5=4 2=*MODEL_SPACE 0=BLOCK_RECORD 5=5 2=_DOT 0=ENDTAB "
    "0=ENDSEC "
    "0=SECTION 2=BLOCKS 0=BLOCK 5=6 2=_DOT 70=0 39=1 0=POINT 5=7 10=0 20=0 0=ENDBLK 5=8 67=1 "
    "0=ENDSEC "
    "0=SECTION 2=ENTITIES 0=POLYLINE 5=20 8=\xB0\xE5 66=1 0=VERTEX 5=20 10=1 20=2 42=0.5 0=SEQEND "
    "0=MTEXT 5=21 100=AcDbEntity 92=2 310=\x01\xFE 100=AcDbMText 3=a 1=b 1001=APP 1040=2 0=ENDSEC "
    "0=SECTION 2=OBJECTS 0=DICTIONARY 5=C 100=AcDbDictionary 3=ACAD_GROUP 350=D "
    "0=DICTIONARY 5=D 100=AcDbDictionary 0=ENDSEC 0=EOF";

TEST(OrderGroups, FollowsTheTemplateAndThenTheInput) {
    // The cases fix which repeats survive. A code that the template names keeps them, as 20=2 20=4
    // in the fourth case, while a left-over code keeps its first group, so 10=9 is lost in the
    // first. A slot for code 100 places nothing. In the last case both own-subclass slots give
    // AcDb, once each, and acdbLine and Mine fail the prefix test, which minds the case of
    // letters.
    const GroupTemplate general = {5, 330, "AcDbEntity", 67, 8, 6, 62, 420, 370, OWN_SUBCLASSES};
    const struct {
        GroupTemplate slots;
        const char* input;
        const char* output;
    } cases[] = {
        {general, "8=CUT 100=AcDbEntity 5=3B 330=1F 100=AcDbLine 10=1 20=2 11=5 21=6 10=9",
         "5=3B 330=1F 100=AcDbEntity 8=CUT 100=AcDbLine 10=1 20=2 11=5 21=6"},
        {general, "", "100=AcDbEntity"},
        {{}, "10=1 100=AcDbLine 8=A 10=2", "10=1 8=A"},
        {{20, 100, 10, 20}, "10=1 20=2 100=AcDbX 10=3 20=4", "20=2 20=4 10=1 10=3"},
        {{OWN_SUBCLASSES, "A", "A", OWN_SUBCLASSES},
         "100=AcDb 100=acdbLine 100=Mine 100=AcDb",
         "100=AcDb 100=A 100=A 100=AcDb"},
    };
    for (const auto& [slots, input, output] : cases) {
        EXPECT_EQ(script_of(order_groups(groups_of(input), slots)), output);
    }
}

TEST(OrderGroups, KeepsTheKindOfEachValue) {
    // Kinds that the codes would not suggest, as a reader of another dialect may give them.
    const Groups input = {{10, std::int64_t{1}}, {62, 1.0}, {8, 2.5}, {40, std::int64_t{-3}}};
    // The template places 62 and 10, then 8 and 40 follow in their input order. The groups are
    // compared directly, since as scripts 1.0 and 1 could look the same.
    EXPECT_EQ(order_groups(input, std::vector<TemplateSlot>{62, 10}),
              (Groups{{62, 1.0}, {10, std::int64_t{1}}, {8, 2.5}, {40, std::int64_t{-3}}}));
}

TEST(WriteEntityGroups, OrdersTheHeadAndLosesNothingElse) {
    // The cases cover the three ways through write_entity_groups. ELLIPSE is marked and plain, so
    // its 8 and 62 move from the body to the head. MTEXT and UNKNOWN are marked but not plain, and
    // their bodies stay as they came, the 48=50 of MTEXT included. ARC has no markers: its 38=18
    // turns into 30=18 behind the 20, and 67 and 48 go. DIMENSION has 70=32, whose low three bits
    // are 0, which leads to the last row of its type.
    const struct {
        const char* type;
        const char* input;
        const char* output;
    } cases[] = {
        {"ARC", "50=1 51=2 40=3 8=A 67=1 10=4 20=5 38=18 48=2 5=F",
         "5=F 100=AcDbEntity 8=A 100=AcDbCircle 10=4 20=5 30=18 40=3 100=AcDbArc 50=1 51=2"},
        {"ELLIPSE", "100=AcDbEntity 440=1 60=1 100=AcDbEllipse 40=1 62=3 8=A",
         "100=AcDbEntity 8=A 62=3 440=1 60=1 100=AcDbEllipse 40=1"},
        {"LWPOLYLINE", "100=AcDbEntity 370=9 100=AcDbPolyline 38=2 10=1 20=2 42=1 10=3 20=4",
         "100=AcDbEntity 8=0 100=AcDbPolyline 38=2 10=1 20=2 42=1 10=3 20=4"},
        {"MTEXT", "100=AcDbEntity 48=2 8=A 100=AcDbMText 1=x 48=50",
         "100=AcDbEntity 8=A 100=AcDbMText 1=x 48=50"},
        {"UNKNOWN",
         "5=F 102={R 330=A 102=} 330=B 100=AcDbEntity 8=A 310=01 310=02 100=Own 330=C 1001=X "
         "1000=a 1000=a",
         "5=F 102={R 330=A 102=} 330=B 100=AcDbEntity 8=A 310=01 310=02 100=Own 330=C 1001=X "
         "1000=a 1000=a"},
        {"DIMENSION", "8=A 13=1 70=32 50=90 2=*D1",
         "100=AcDbEntity 8=A 100=AcDbDimension 2=*D1 70=32 100=AcDbAlignedDimension 13=1 50=90 "
         "100=AcDbRotatedDimension"},
        {"VERTEX", "8=A 70=128 71=1", "100=AcDbEntity 8=A 100=AcDbFaceRecord 70=128 71=1"},
        // A hidden construction line must not become one to cut.
        {"LINE", "8=A 60=1 10=1 20=2 11=3 21=4",
         "100=AcDbEntity 8=A 60=1 100=AcDbLine 10=1 20=2 11=3 21=4"},
        {"LWPOLYLINE", "100=AcDbEntity 8=A 60=1 370=9 100=AcDbPolyline 10=1 20=2 10=3 20=4",
         "100=AcDbEntity 8=A 60=1 100=AcDbPolyline 10=1 20=2 10=3 20=4"},
        {"INSERT", "8=A 2=B 10=0 20=0 70=2 71=3",
         "100=AcDbEntity 8=A 100=AcDbMInsertBlock 2=B 10=0 20=0 70=2 71=3"},
        // Without markers, the handle of a boundary's source follows the count of them.
        {"HATCH", "5=F 330=1F 8=A 10=0 20=0 2=SOLID 91=1 92=1 93=1 72=1 10=0 20=0 97=1 330=2B 62=1",
         "5=F 330=1F 100=AcDbEntity 8=A 62=1 100=AcDbHatch 10=0 20=0 2=SOLID 91=1 92=1 93=1 "
         "72=1 10=0 20=0 97=1 330=2B"},
    };
    for (const auto& [type, input, output] : cases) {
        EXPECT_EQ(script_of(write_entity_groups(type, groups_of(input))), output);
    }
}

TEST(TiangongGuid, IsTheMd5OfPrefixAndSourceAtEveryBlockBoundary) {
    // The sizes count the prefix too. MD5 adds at least nine bytes to a message and works in
    // blocks of 64: 55 bytes still fit one block, 56 need a second, and 64 fill the first before
    // any padding.
    const std::pair<std::size_t, const char*> cases[] = {
        {9, "{047589CF-33ED-22FA-9CBE-4C34F002DC36}"},
        {55, "{13B1448C-C272-C5F9-6221-18149844D31A}"},
        {56, "{EAF70259-904F-BA60-4B03-081EBCD671DD}"},
        {63, "{7C7EE3C5-E053-6675-9D6B-3472FB222DB6}"},
        {64, "{28C8367E-2E7F-0404-2FD4-568FCE47A0C6}"},
        {65, "{7DBD165D-221F-D04F-D77F-4DAD25B44C57}"},
    };
    for (const auto& [size, guid] : cases) {
        // The subtraction is unsigned, so a size below the prefix's length would wrap around to a
        // huge string.
        EXPECT_EQ(tiangong_guid(std::string(size - GUID_SEED_PREFIX.size(), 'x')), guid) << size;
    }
}

TEST(Convert, SuppliesWhatAnR13DrawingLacksWhicheverWidthItsCodesHave) {
    const auto output = convert(binary(R13_DRAWING, Codes::Wide));
    // The same groups in both widths must convert to the same text, so the fragments below need
    // checking just once.
    EXPECT_EQ(convert(binary(R13_DRAWING, Codes::Narrow)), output);
    // The owners follow from the block records: _DOT has handle 5, so its BLOCK, POINT and ENDBLK
    // get 330=5, and the polyline in model space gets 330=4. The vertex belongs to polyline 20.
    // The dimension style names its arrow block "dot", which becomes 342=5, so the case of the
    // name and the underscore must not matter.
    for (const auto* const part : {
             "9=$ACADVER 1=AC1021 ",
             "9=$EXTMIN 10=1 20=2 30=",
             "2=DASHED 73=2 49=0.5 74=0 49=-0.25 74=0 ",
             "100=AcDbDimStyleTableRecord 2=TICKS 70=0 342=5 0=",
             "100=AcDbLayerTableRecord 2=板 70=0 62=7 6=Continuous 370=-3 390=",
             "100=AcDbRegAppTableRecord 2=APP ",
             "0=BLOCK 5=6 330=5 100=AcDbEntity 8=0 100=AcDbBlockBegin 2=_DOT 70=0 1= 0=",
             "0=POINT 5=7 330=5 ",
             "0=ENDBLK 5=8 330=5 100=AcDbEntity 8=0 100=AcDbBlockEnd ",
             "0=POLYLINE 5=20 330=4 100=AcDbEntity 8=板 100=AcDb2dPolyline 66=1 ",
             " 330=20 100=AcDbEntity 8=0 100=AcDbVertex 100=AcDb2dVertex 10=1 20=2 42=0.5 ",
             "92=2 310=01FE 100=AcDbMText 3=a 1=b 1001=APP 1040=2 ",
             "0=DICTIONARY 5=D 330=C ",
         }) {
        EXPECT_THAT(output, HasSubstr(part));
    }
    // The input gives the vertex the handle of its polyline, 20. Two entities cannot share one, so
    // the vertex must come out with another.
    EXPECT_THAT(output, Not(HasSubstr("0=VERTEX 5=20 ")));
}

TEST(Convert, HandlesAndWhatRefersToThemAreSpelledAlike) {
    // The input spells one handle in several ways, as 1f and 001F, with lower case letters or
    // leading zeros.
    const auto output = convert(binary(
        "0=SECTION 2=HEADER 9=$ACADVER 1=AC1015 0=ENDSEC 0=SECTION 2=ENTITIES "
        "0=LINE 5=1f 8=A 0=LINE 5=0002A 102={ACAD_REACTORS 330=001F 102=} 8=A 1001=APP 1005=1f "
        "0=ENDSEC 0=SECTION 2=OBJECTS 0=DICTIONARY 5=0c 100=AcDbDictionary 3=A 350=d "
        "0=DICTIONARY 5=D 330=00C 100=AcDbDictionary 0=ENDSEC 0=EOF"));
    // Handles lose their leading zeros and take capitals wherever they occur: on the entity
    // itself, within braces, in extended data and in dictionaries. If one place were missed, its
    // reference would no longer match as text.
    for (const auto* const part :
         {"0=LINE 5=1F ", "0=LINE 5=2A 102={ACAD_REACTORS 330=1F 102=}", "1001=APP 1005=1F ",
          "0=DICTIONARY 5=C ", "3=A 350=D ", "0=DICTIONARY 5=D 330=C "}) {
        EXPECT_THAT(output, HasSubstr(part));
    }
}

TEST(Convert, AnUnmarkedEntityKeepsItsBoundaryHandlesAndGetsAnOwner) {
    const auto output = convert(binary(drawing_of(
        "9=$ACADVER 1=AC1015",
        "0=HATCH 5=30 8=A 10=0 20=0 30=0 2=SOLID 70=1 71=1 91=1 92=1 93=1 72=1 10=0 20=0 11=1 "
        "21=1 97=1 330=7")));
    EXPECT_THAT(output, HasSubstr("0=HATCH 5=30 330="));
    // Together with the check above, this says that the hatch has an owner and that it is not 7,
    // the boundary's source.
    EXPECT_THAT(output, Not(HasSubstr("0=HATCH 5=30 330=7 ")));
    EXPECT_THAT(output, HasSubstr(" 100=AcDbHatch 10=0 20=0 30=0 2=SOLID "));
    // The reference to the source stays last, right behind its count in 97.
    EXPECT_THAT(output, HasSubstr(" 97=1 330=7 0=ENDSEC"));
}

TEST(Convert, ABlockEndsWithItsPathAfterWhatTheTemplateLeaves) {
    const auto output =
        convert(binary("0=SECTION 2=BLOCKS 0=BLOCK 5=6 2=B 70=0 10=0 20=0 30=0 3=B 4=note 1001=APP "
                       "1000=x 0=ENDBLK 5=7 0=ENDSEC 0=EOF"));
    // The added empty 1= has to come behind the left-over 4=note but ahead of 1001, because
    // whatever follows 1001 would count as extended data.
    EXPECT_THAT(output, HasSubstr("100=AcDbBlockBegin 2=B 70=0 10=0 20=0 30=0 3=B 4=note 1= "
                                  "1001=APP 1000=x 0=ENDBLK"));
}

TEST(Convert, TheGuidsComeFromTheDrawingsNameAlone) {
    // With an empty header and no entities, the name "a.dxf" that convert passes is what remains
    // to make the two GUIDs from; the suffixes -fp and -ver tell them apart.
    const auto output = convert(binary(drawing_of("", "")));
    EXPECT_THAT(output,
                HasSubstr(fmt::format("9=$FINGERPRINTGUID 2={} 9=$VERSIONGUID 2={} ",
                                      tiangong_guid("a.dxf-fp"), tiangong_guid("a.dxf-ver"))));
}

TEST(Convert, TextsAndNumbersKeepTheirMeaning) {
    // Before AC1021 the texts are in the code page of the header, here 936.
    const std::string old = "9=$ACADVER 1=AC1015 9=$DWGCODEPAGE 3=ANSI_936";
    // From AC1021 on the texts are UTF-8, and the code page named beside it must not be used to
    // decode them.
    const std::string modern = "9=$ACADVER 1=AC1027 9=$DWGCODEPAGE 3=ANSI_936";
    const struct {
        std::string header;
        const char* input;
        const char* output;
    } cases[] = {
        {old, "1=\x81\\U+677F", "1=乗U+677F"},
        {old, R"(1=\U+677F\M+5B0E5\\U+677F\U+005C\U+67)", R"(1=板板\\U+677F\U+005C\U+67)"},
        {old, "3=a\xB0 1=\xE5", "3=a 1=板"},
        {modern, "3=a\xE6\x9D 1=\xBF", "3=a 1=板"},
        {"", "1=\xB0\xE5", "1=板"},
        {modern, "1=a\r\nb", "1=a^M^Jb"},
        {old, "10=0.1 20=100000 30=-0 40=0.30000000000000004 41=5e-324",
         "10=0.1 20=100000 30=-0 40=0.30000000000000004 41=5e-324"},
    };
    // The first case has a character whose second byte is a backslash, which must not start an
    // escape. In the second, \U+677F and \M+5B0E5 both give 板, while a doubled backslash, the
    // escape for a backslash itself and one with too few digits stay as written. A character split
    // between 3 and 1 is joined in the later group. Line breaks become ^M^J, since a raw one would
    // break the pairs of lines, and reals are written so that they read back as the same number.
    for (const auto& [header, input, output] : cases) {
        EXPECT_THAT(convert(binary(drawing_of(header, std::string("0=MTEXT ") + input))),
                    HasSubstr(fmt::format("100=AcDbMText {} 0=ENDSEC", output)));
    }
}

TEST(Convert, KeepsTheDataStorageOnlyForSolids) {
    const std::string start = "0=SECTION 2=ACDSDATA 70=2 0=ACDSRECORD 2=";
    // A record named ASM_Data keeps the section, and its binary chunk "a" comes out as the
    // hexadecimal 61. With just a Thumbnail_Data record the whole section goes.
    EXPECT_THAT(convert(binary(start + "ASM_Data 310=a 0=ENDSEC 0=EOF")),
                testing::EndsWith(start + "ASM_Data 310=61 0=ENDSEC 0=EOF "));
    EXPECT_THAT(convert(binary(start + "Thumbnail_Data 0=ENDSEC 0=EOF")),
                Not(HasSubstr("ACDSDATA")));
}

TEST(Convert, ADamagedDrawingIsRefusedWithReasonAndOffset) {
    const std::pair<const char*, const char*> cases[] = {
        {"0=SECTION 2=ENTITIES 0=LINE 10=nan", "group 10 is not a finite number at offset 50"},
        {"0=SECTION 2=ENTITIES 0=LINE 2000=x", "undefined group code 2000 at offset 50"},
        {"0=SECTION 2=ENTITIES 0=LINE 8=\xB0", "a text is not valid ANSI_936 at offset 50"},
        {"0=SECTION 2=ENTITIES 0=MTEXT 3=\xB0 0=LINE",
         "a text ends within a character at offset 55"},
        {"0=SECTION 2=ENTITIES 0=LINE 0=EOF", "unexpected record \"EOF\" at offset 50"},
        {"0=SECTION 2=ENTITIES 0=ENDSEC", "the file is cut off at offset 52"},
        {"0=SECTION 2=ENTITIEZ 0=LINE", "unknown section \"ENTITIEZ\" at offset 22"},
        {"0=SECTION 2=BLOCKS 0=LINE 0=ENDSEC", "unexpected record \"LINE\" at offset 41"},
        {"0=LINE 0=EOF", "unexpected record \"LINE\" at offset 22"},
    };
    for (const auto& [script, reason] : cases) EXPECT_EQ(convert(binary(script)), reason);
}

#ifndef _WIN32  // this one is for the sanitizers, and slow under Wine
TEST(Convert, DamageAnywhereGivesAnErrorOrAWholeFile) {
    for (const auto codes : {Codes::Narrow, Codes::Wide}) {
        const auto whole = binary(R13_DRAWING, codes);
        for (std::size_t at = 0; at < whole.size(); ++at) {
            // Each proper prefix must fail, even the one that lacks just the zero after the final
            // EOF.
            EXPECT_THAT(convert(whole.substr(0, at)), HasSubstr(" at offset ")) << at;
            // A zero ends a text early, FF starts a long code in the narrow form, and 66 is an
            // ordinary letter that can also turn a code or a length into a wrong one.
            for (const char byte : {'\0', '\x66', '\xFF'}) {
                auto damaged = whole;
                damaged[at] = byte;
                const auto output = convert(damaged);
                // Some changes still leave a readable drawing, so both outcomes pass; what fails
                // is output that stops before its EOF without an error.
                EXPECT_TRUE(output.ends_with(" 0=EOF ") || contains(output, " at offset ")) << at;
            }
        }
    }
}
#endif

}  // namespace
}  // namespace velka::dxf

/*
 * Feeds hand-written, broken and cut-off XML to the decoder and checks that it reads the text
 * correctly or throws a SerializeError with a useful message. Small builders wrap a fragment in a
 * record and a record in a complete document, so that a case shows little more than its own fault.
 * A helper turns the thrown error into a string, which the table of faults and the line number
 * test compare. The truncation test instead encodes sample records and decodes each shorter prefix
 * of the result.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/serialize/serialize.h"
#include "tests/engine/serialize/samples.h"

namespace {

using engine::SerializeError;

// Returns an empty string when the text decodes without error. An exception of another type is not
// caught here and fails the calling test.
std::string error_of(std::string_view text) {
    try {
        engine::decode_xml(text);
    } catch (const SerializeError& e) {
        return e.what();
    }
    return "";
}

std::string doc(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<RecordList version=\"1\">\n" + body + "</RecordList>\n";
}
std::string record(const std::string& fields) {
    return "<R>" + fields + "</R>\n";
}

TEST(XmlDamage, ReadsAHandWrittenDocumentWithCommentsAndSpacing) {
    // The spaces and newlines around 3 and true must be dropped before the values are parsed, and
    // comments between elements must be skipped.
    const engine::RecordList list = engine::decode_xml(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- progress -->\n<RecordList version=\"1\">\n"
        "  <MissionData>\n    <!-- first -->\n    <ID type=\"int\"> 3 </ID>\n"
        "    <isLocked type=\"bool\">\n true\n</isLocked>\n    <name type=\"string\">a &amp; b</name>\n"
        "    <raw type=\"string\" encoding=\"hex\">00FF</raw>\n    <levelsData type=\"list\"/>\n"
        "  </MissionData>\n</RecordList>");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].type, "MissionData");
    EXPECT_EQ(list[0].get_int("ID"), 3);
    EXPECT_TRUE(list[0].get_bool("isLocked"));
    EXPECT_EQ(list[0].get_string("name"), "a & b");
    // The length 2 is needed because the expected value begins with a NUL; without it the expected
    // string would be empty.
    EXPECT_EQ(list[0].get_string("raw"), std::string("\0\xff", 2));
    EXPECT_TRUE(list[0].get_list("levelsData").empty());
}

TEST(XmlDamage, EveryFaultIsAnErrorThatSaysWhat) {
    std::string deep_elements;
    for (int i = 0; i < 20000; ++i) deep_elements += "<a>";
    std::string deep_lists = doc(record("<x type=\"int\">1</x>"));
    {
        // A schema-valid chain of list fields one level past the limit.
        std::string body = "<R/>";
        // The loop runs max_list_depth times and each turn adds one list field. The root list
        // counts too, so with a limit of 2 the document would hold 3 nested lists.
        for (int d = 1; d < engine::max_list_depth + 1; ++d)
            body = "<N><c type=\"list\">" + body + "</c></N>";
        deep_lists = doc(body);
    }
    std::string tag_bomb = "<RecordList version=\"1\">";
    // The records are empty, so this is well-formed text whose one fault is the number of its
    // tags.
    for (std::size_t i = 0; i < 3 * engine::max_values; ++i) tag_bomb += "<R/>";
    tag_bomb += "</RecordList>";
    std::string attribute_bomb = "<RecordList version=\"1\"><R";
    // Each attribute gets its own name, a0 to a4999, so that the duplicate attribute error cannot
    // come before the one about their number.
    for (int i = 0; i < 5000; ++i) attribute_bomb += " a" + std::to_string(i) + "=''";
    attribute_bomb += "/></RecordList>";

    // message_part is a piece of the expected error, which ties a case to its own fault: a
    // document refused for a different reason fails the test.
    struct Case {
        const char* name;
        std::string text;
        const char* message_part;
    };
    const Case cases[] = {
        {"empty file", "", "malformed XML"},
        {"only a declaration", "<?xml version=\"1.0\"?>", "no root element"},
        {"unclosed root", "<RecordList version=\"1\"><R/>", "malformed XML"},
        {"mismatched tags", doc("<R><ID type=\"int\">1</R></ID>"), "malformed XML"},
        {"duplicate attribute", doc("<R><ID type=\"int\" type=\"int\">1</ID></R>"), "malformed XML"},
        {"binary junk", std::string("DERL\x01\x00\x00\x00", 8), "NUL"},
        {"NUL inside", doc(record(std::string("<s type=\"string\">a\0b</s>", 25))), "NUL"},
        {"elements nested 20000 deep", deep_elements, "malformed XML"},
        {"lists nested past the limit", deep_lists, "nest deeper"},
        {"too many tags", tag_bomb, "tags"},
        {"too many attributes", attribute_bomb, "attributes"},
        {"wrong root", "<Missions version=\"1\"/>", "expected <RecordList>"},
        {"no version", "<RecordList/>", "no version"},
        {"version 2", "<RecordList version=\"2\"/>", "unsupported format version '2'"},
        {"extra root attribute", "<RecordList version=\"1\" mode=\"x\"/>", "unexpected attribute 'mode'"},
        {"second root", "<RecordList version=\"1\"/><RecordList version=\"1\"/>", "second root"},
        {"doctype", "<!DOCTYPE x [<!ENTITY a \"b\">]><RecordList version=\"1\"/>", "outside the root"},
        {"text in the list", doc("stray"), "a record expected"},
        {"text in a record", doc(record("stray")), "a field expected"},
        {"attribute on a record", doc("<R id=\"1\"/>"), "unexpected attribute 'id'"},
        {"record name not ours", doc("<ns:R/>"), "not a valid name"},
        {"field without type", doc(record("<ID>1</ID>")), "no type attribute"},
        {"unknown type", doc(record("<ID type=\"long\">1</ID>")), "unknown type 'long'"},
        {"unknown field attribute", doc(record("<ID type=\"int\" unit=\"m\">1</ID>")),
         "unexpected attribute 'unit'"},
        {"int with junk", doc(record("<ID type=\"int\">12x</ID>")), "'12x' is not a 32-bit integer"},
        {"int past 32 bits", doc(record("<ID type=\"int\">2147483648</ID>")), "not a 32-bit integer"},
        {"int with plus", doc(record("<ID type=\"int\">+1</ID>")), "not a 32-bit integer"},
        {"empty int", doc(record("<ID type=\"int\"/>")), "not a 32-bit integer"},
        {"hex int", doc(record("<ID type=\"int\">0x10</ID>")), "not a 32-bit integer"},
        {"float past range", doc(record("<f type=\"float\">1e39</f>")), "not a 32-bit float"},
        {"float junk", doc(record("<f type=\"float\">1.5.2</f>")), "not a 32-bit float"},
        {"bool as word", doc(record("<b type=\"bool\">yes</b>")), "not true or false"},
        {"bool as digit", doc(record("<b type=\"bool\">1</b>")), "not true or false"},
        {"element inside a scalar", doc(record("<ID type=\"int\"><v>1</v></ID>")),
         "more than a single value"},
        {"comment splitting a scalar", doc(record("<ID type=\"int\">1<!--x-->2</ID>")),
         "more than a single value"},
        {"odd hex", doc(record("<s type=\"string\" encoding=\"hex\">abc</s>")), "odd length"},
        {"bad hex digit", doc(record("<s type=\"string\" encoding=\"hex\">zz</s>")), "'zz' is not hex"},
        {"hex on an int", doc(record("<ID type=\"int\" encoding=\"hex\">01</ID>")), "unsupported encoding"},
        {"unknown encoding", doc(record("<s type=\"string\" encoding=\"base64\">AA==</s>")),
         "unsupported encoding"},
        {"text in a list field", doc(record("<l type=\"list\">text</l>")), "a record expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = error_of(c.text);
        // This also catches a document that was wrongly accepted: its message is empty, and no
        // message_part can be found in that.
        EXPECT_NE(message.find(c.message_part), std::string::npos) << "message: " << message;
    }
}

TEST(XmlDamage, MessagesGiveTheLine) {
    EXPECT_EQ(error_of(doc("<R>\n<ID type=\"int\">x</ID></R>")),
              "line 4: field <ID>: 'x' is not a 32-bit integer");
}

// Cutting a file short either fails or, when only the final newline went, reads the same.
TEST(XmlDamage, EveryTruncationFailsOrLosesNothing) {
    // The sample is kept small because the loop below decodes the text once for each of its
    // prefixes.
    const engine::RecordList original = serialize_samples::progress(2, 3);
    const std::string text = engine::encode_xml(original);
    for (std::size_t size = 0; size < text.size(); ++size) {
        // A SerializeError is a valid outcome for a cut text. If decoding succeeds, the records
        // must match the original and the bytes cut off must be nothing but spaces and newlines.
        try {
            const engine::RecordList back = engine::decode_xml(std::string_view(text).substr(0, size));
            EXPECT_TRUE(engine::identical(back, original)) << "truncated to " << size << " bytes";
            EXPECT_EQ(text.substr(size).find_first_not_of(" \n"), std::string::npos)
                << "truncated to " << size;
        } catch (const SerializeError&) {
        }
    }
}

}  // namespace

// The XML form. Elements are named after record types and fields:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <RecordList version="1">
//       <MissionData>
//           <ID type="int">1</ID>
//           <isLocked type="bool">false</isLocked>
//           <levelsData type="list">
//               <LevelData>
//                   <bestScore type="float">inf</bestScore>
//
// The schema is fixed: one RecordList root with version 1; its children and the children of a
// list field are records; a record's children are fields, each with a type attribute (int,
// float, bool, string, list). Anything else (stray text, unknown attributes, a second root, a
// DTD) is an error naming the line. Floats are written in the shortest form that reads back
// to the same value ("inf", "-inf", "nan"; NaN payloads are not kept). A string that XML text
// cannot carry unchanged (control characters, carriage returns, invalid UTF-8, nothing but
// white space) is written as hex with encoding="hex".
//
// tinyxml2 limits element nesting to 100 by itself, but builds its whole tree first, at about
// 130 bytes an element, and checks duplicate attributes in quadratic time. So a cheap scan
// runs before it and refuses a text with more tags than max_values allows or a tag with more
// attributes than the schema has; what tinyxml2 then allocates stays small.

#include <tinyxml2.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/serialize/serialize_internal.h"

namespace engine {
namespace {

// Turns record lists into XML text and back. Writing validates the list first, then streams it
// through a tinyxml2 printer, recursing into list fields. Reading goes through a cheap scan, the
// tinyxml2 parse, the checks on the root element and finally a reader that descends from list to
// record to field and back to list. The depth travels down as an argument, while the count of
// values is kept in the reader for the whole document. Whatever does not fit the schema ends in a
// SerializeError, so a caller never gets a partial list.
constexpr const char* root_name = "RecordList";
constexpr const char* format_version = "1";
// Each record or field takes at most an opening and a closing tag, hence the factor 2. Of the
// spare 64, the declaration and the root's two tags use 3, which leaves 61 for comments in a
// document at the value limit.
constexpr std::size_t max_tags = 2 * max_values + 64;
// The schema needs two at most, type and encoding. The slack lets a tag with one stray attribute
// get through to the reader, which names it in the error.
constexpr int max_attributes_per_tag = 4;

// ---- writing ----

bool is_valid_utf8(std::string_view s) {
    // Decodes each sequence to its code point and checks the result, not just the byte pattern.
    // For C3 A9 the lead byte gives 3, and (3 << 6) | 0x29 is 0xE9.
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the last byte of the sequence, so a lone C3 at the end of the
        // string is refused before the loop could read past it.
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            code = (code << 6) | (cc & 0x3F);
        }
        // Indexed by the number of continuation bytes, to refuse characters written longer than
        // necessary: C0 80 decodes to 0, below 0x80. Entry 0 is not reached, since single bytes
        // continue earlier.
        static constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Decides between plain text and hex so that the reader gets back exactly the same bytes.
bool fits_xml_text(std::string_view s) {
    // An empty string is written as an element without text, which scalar_text reads back as
    // empty.
    if (s.empty()) return true;
    bool only_space = true;
    for (char ch : s) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n') return false;
        if (c != ' ' && c != '\t' && c != '\n') only_space = false;
    }
    // tinyxml2 drops text made only of white space in the mode used for reading, so such a string
    // would come back empty.
    return !only_space && is_valid_utf8(s);
}

// Two lower-case digits a byte, high half first: a carriage return, 0x0D, becomes "0d". from_hex
// is the inverse.
std::string to_hex(std::string_view s) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() * 2);
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xF]);
    }
    return out;
}

std::string float_text(float v) {
    // to_chars may put a sign on a NaN; one spelling for all of them keeps the output uniform.
    if (std::isnan(v)) return "nan";
    // The shortest form of a float, such as -1.1754944e-38 with 14 characters, fits easily, so the
    // error code of to_chars is not examined.
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, result.ptr);
}

// Needs a list that check_writable has passed: names go into the tags as they are, and the
// recursion has no depth limit of its own.
void write_list(tinyxml2::XMLPrinter& out, const RecordList& records) {
    for (const Record& record : records) {
        out.OpenElement(record.type.c_str());
        for (const Field& field : record.fields) {
            out.OpenElement(field.name.c_str());
            out.PushAttribute("type", serialize_detail::kind_name(field.value));
            // The case numbers are the positions of the alternatives in FieldValue and must change
            // along with it.
            switch (field.value.index()) {
                case 0:
                    out.PushText(std::to_string(std::get<std::int32_t>(field.value)).c_str());
                    break;
                case 1:
                    out.PushText(float_text(std::get<float>(field.value)).c_str());
                    break;
                case 2:
                    out.PushText(std::get<bool>(field.value) ? "true" : "false");
                    break;
                case 3: {
                    const std::string& s = std::get<std::string>(field.value);
                    if (fits_xml_text(s)) {
                        // Passing a C string loses nothing, because a string with a NUL byte fails
                        // fits_xml_text and goes out as hex. PushText escapes markup characters
                        // such as '<' and '&'.
                        if (!s.empty()) out.PushText(s.c_str());
                    } else {
                        // Attributes must be pushed before the text, while the printer still has
                        // the opening tag open.
                        out.PushAttribute("encoding", "hex");
                        out.PushText(to_hex(s).c_str());
                    }
                    break;
                }
                case 4:
                    write_list(out, std::get<RecordList>(field.value));
                    break;
            }
            out.CloseElement();
        }
        out.CloseElement();
    }
}

// ---- reading ----

[[noreturn]] void fail_at(const tinyxml2::XMLNode* node, const std::string& what) {
    // Callers use the pointer they have just tested straight after this call, so it must never
    // return.
    throw SerializeError("line " + std::to_string(node->GetLineNum()) + ": " + what);
}

// Over-counts rather than under-counts what tinyxml2 will allocate; see the notes above.
void prescan(std::string_view text) {
    if (text.size() > max_payload_bytes) {
        throw SerializeError("XML text of " + std::to_string(text.size()) + " bytes exceeds the limit of " +
                             std::to_string(max_payload_bytes));
    }
    // tinyxml2 works on NUL-terminated strings, so a NUL would end the document early and hide
    // whatever follows.
    if (std::memchr(text.data(), '\0', text.size()) != nullptr) {
        throw SerializeError("XML text contains a NUL byte");
    }
    std::size_t tags = 0;
    std::size_t i = 0;
    // An unterminated construct moves i to the end of the text, which ends the scan and leaves the
    // error to the parser.
    auto skip_past = [&](std::string_view end) {
        const std::size_t at = text.find(end, i);
        i = at == std::string_view::npos ? text.size() : at + end.size();
    };
    while (i < text.size()) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        // Closing tags, comments and declarations count as well, which is why max_tags has room
        // for them.
        if (++tags > max_tags) {
            throw SerializeError("XML text has more than " + std::to_string(max_tags) + " tags");
        }
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            skip_past("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skip_past("]]>");
        } else if (rest.starts_with("<?")) {
            skip_past("?>");
        } else if (rest.starts_with("<!")) {
            // A DTD is only stepped over here; tinyxml2 turns it into a node that is not an
            // element, and the reading code refuses that.
            skip_past(">");
        } else {
            int attributes = 0;
            char quote = 0;
            for (++i; i < text.size(); ++i) {
                const char c = text[i];
                // Inside quotes neither '=' nor '>' has a meaning, so a="x=y>z" counts as one
                // attribute and does not end the tag. Closing tags take this path too and have
                // nothing to count.
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++attributes > max_attributes_per_tag) {
                        throw SerializeError("XML tag with more than " +
                                             std::to_string(max_attributes_per_tag) + " attributes");
                    }
                } else if (c == '>') {
                    ++i;
                    break;
                }
            }
        }
    }
}

// Returns a view into the same bytes, valid only as long as they are. Text that is all white space
// gives an empty view.
std::string_view trimmed(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// False for anything that is not text, so callers can pass any node. A CDATA section is text to
// tinyxml2 and is judged the same way.
bool is_blank_text(const tinyxml2::XMLNode* node) {
    const tinyxml2::XMLText* text = node->ToText();
    return text && trimmed(text->Value() ? text->Value() : "").empty();
}

// Use one reader for each document, because the value count is never reset. The records it builds
// own their strings and do not depend on the tinyxml2 tree afterwards.
class XmlReader {
public:
    RecordList list(const tinyxml2::XMLElement* parent, int depth) {
        // The deepest legal document has the root plus a record and a field element for each of 32
        // lists, 1 + 2 * 32 = 65 levels, which stays under the nesting limit of tinyxml2.
        if (depth > max_list_depth) {
            fail_at(parent, "record lists nest deeper than " + std::to_string(max_list_depth) + " levels");
        }
        RecordList records;
        for (const tinyxml2::XMLNode* node = parent->FirstChild(); node; node = node->NextSibling()) {
            if (node->ToComment() || is_blank_text(node)) continue;
            const tinyxml2::XMLElement* element = node->ToElement();
            if (!element)
                fail_at(node,
                        std::string("unexpected content in <") + parent->Name() + ">, a record expected");
            // The depth is passed on unchanged; only a list field raises it.
            records.push_back(record(element, depth));
        }
        return records;
    }

private:
    void count_value(const tinyxml2::XMLNode* node) {
        // Counts before comparing, so value 65536 is accepted and the next one fails. Records and
        // fields each count once, as in check_writable, so a list that may be written is not
        // refused here.
        if (++values_ > max_values)
            fail_at(node, "more than " + std::to_string(max_values) + " records and fields");
    }

    static std::string checked_name(const tinyxml2::XMLElement* element, const char* what) {
        const char* name = element->Name();
        // tinyxml2 is more lenient and lets through names with a colon or non-ASCII bytes, which
        // could not be written again.
        if (!serialize_detail::is_valid_name(name)) {
            fail_at(element, std::string(what) + " <" + name + "> is not a valid name");
        }
        return name;
    }

    Record record(const tinyxml2::XMLElement* element, int depth) {
        count_value(element);
        Record record;
        record.type = checked_name(element, "record type");
        // Records take no attributes, so finding the first is enough to refuse.
        if (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute()) {
            fail_at(element,
                    "record <" + record.type + "> has an unexpected attribute '" + attribute->Name() + "'");
        }
        for (const tinyxml2::XMLNode* node = element->FirstChild(); node; node = node->NextSibling()) {
            if (node->ToComment() || is_blank_text(node)) continue;
            const tinyxml2::XMLElement* child = node->ToElement();
            if (!child) fail_at(node, "unexpected text in record <" + record.type + ">, a field expected");
            record.fields.push_back(field(child, depth));
        }
        return record;
    }

    Field field(const tinyxml2::XMLElement* element, int depth) {
        count_value(element);
        Field field;
        field.name = checked_name(element, "field");
        const std::string where = "field <" + field.name + ">";
        const char* type = nullptr;
        const char* encoding = nullptr;
        // Only collects the values, because the attributes may come in either order and encoding
        // can be judged only once the type is known.
        for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
            if (std::strcmp(a->Name(), "type") == 0) {
                type = a->Value();
            } else if (std::strcmp(a->Name(), "encoding") == 0) {
                encoding = a->Value();
            } else {
                fail_at(element, where + " has an unexpected attribute '" + a->Name() + "'");
            }
        }
        if (!type) fail_at(element, where + " has no type attribute");
        const std::string kind = type;
        if (encoding && (kind != "string" || std::strcmp(encoding, "hex") != 0)) {
            fail_at(element, where + " has an unsupported encoding '" + encoding + "'");
        }
        // Handled before scalar_text, which would refuse an element with several children.
        if (kind == "list") {
            field.value = list(element, depth + 1);
            return field;
        }
        const std::string_view text = scalar_text(element, where);
        if (kind == "int") {
            field.value = parse_int(element, where, text);
        } else if (kind == "float") {
            field.value = parse_float(element, where, text);
        } else if (kind == "bool") {
            const std::string_view t = trimmed(text);
            // Case matters: "True" is refused.
            if (t != "true" && t != "false")
                fail_at(element, where + ": '" + std::string(t) + "' is not true or false");
            field.value = t == "true";
        } else if (kind == "string") {
            // Plain text keeps its surrounding spaces, since they belong to the value; hex text is
            // trimmed, since there they can only be layout.
            field.value = encoding ? from_hex(element, where, trimmed(text)) : std::string(text);
        } else {
            fail_at(element, where + " has an unknown type '" + kind + "'");
        }
        return field;
    }

    // A scalar holds at most one text node and nothing else.
    static std::string_view scalar_text(const tinyxml2::XMLElement* element, const std::string& where) {
        const tinyxml2::XMLNode* child = element->FirstChild();
        // An empty element is a valid empty string. For an int, float or bool, the empty text is
        // refused later by the parser of that kind.
        if (!child) return {};
        const tinyxml2::XMLText* text = child->ToText();
        // A comment beside the value, or text split by a CDATA section, makes a second node and is
        // refused too.
        if (!text || child->NextSibling()) fail_at(element, where + " holds more than a single value");
        return text->Value() ? text->Value() : "";
    }

    static std::int32_t parse_int(const tinyxml2::XMLElement* element, const std::string& where,
                                  std::string_view text) {
        const std::string_view t = trimmed(text);
        std::int32_t v = 0;
        const auto result = std::from_chars(t.data(), t.data() + t.size(), v);
        // The whole text must be used up: "12x" stops at the x and fails, and 2147483648 is out of
        // range. from_chars takes no leading '+', so "+5" fails as well.
        if (t.empty() || result.ec != std::errc() || result.ptr != t.data() + t.size()) {
            fail_at(element, where + ": '" + std::string(t) + "' is not a 32-bit integer");
        }
        return v;
    }

    static float parse_float(const tinyxml2::XMLElement* element, const std::string& where,
                             std::string_view text) {
        const std::string_view t = trimmed(text);
        float v = 0;
        // Accepts "inf", "-inf" and "nan", so it reads everything float_text writes, and it
        // ignores the locale's decimal separator. A number too large for a float, such as 1e999,
        // is an error and does not become infinity.
        const auto result = std::from_chars(t.data(), t.data() + t.size(), v);
        if (t.empty() || result.ec != std::errc() || result.ptr != t.data() + t.size()) {
            fail_at(element, where + ": '" + std::string(t) + "' is not a 32-bit float");
        }
        return v;
    }

    static std::string from_hex(const tinyxml2::XMLElement* element, const std::string& where,
                                std::string_view t) {
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // Must come before the loop, which reads t[i + 1] without a check of its own.
        if (t.size() % 2 != 0) fail_at(element, where + ": hex text of odd length");
        std::string out;
        out.reserve(t.size() / 2);
        for (std::size_t i = 0; i < t.size(); i += 2) {
            const int hi = digit(t[i]);
            const int lo = digit(t[i + 1]);
            if (hi < 0 || lo < 0)
                fail_at(element, where + ": '" + std::string(t.substr(i, 2)) + "' is not hex");
            // For "0d" the halves are 0 and 13, giving the byte 0x0D. Upper-case digits are
            // accepted although to_hex does not write them.
            out.push_back(static_cast<char>(hi << 4 | lo));
        }
        return out;
    }

    std::size_t values_ = 0;
};

}  // namespace

std::string encode_xml(const RecordList& records) {
    // Comes before any output, since write_list relies on the names and the depth being valid.
    serialize_detail::check_writable(records);
    tinyxml2::XMLPrinter out;
    out.PushDeclaration("xml version=\"1.0\" encoding=\"UTF-8\"");
    out.OpenElement(root_name);
    out.PushAttribute("version", format_version);
    write_list(out, records);
    out.CloseElement();
    // CStrSize includes the terminating NUL, which must not become part of the text.
    std::string text(out.CStr(), static_cast<std::size_t>(out.CStrSize() > 0 ? out.CStrSize() - 1 : 0));
    // The value limit does not bound the length of strings, and hex doubles them, so the finished
    // text can still be too large. decode_xml would refuse it.
    if (text.size() > max_payload_bytes) {
        throw SerializeError("XML text of " + std::to_string(text.size()) + " bytes exceeds the limit of " +
                             std::to_string(max_payload_bytes));
    }
    return text;
}

RecordList decode_xml(std::string_view text) {
    prescan(text);
    // The first argument turns entity processing on, so "&lt;" reads back as '<'. Preserving white
    // space keeps spaces at the ends of strings, and is the reason layout text has to be skipped
    // while reading.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        throw SerializeError(std::string("malformed XML: ") + doc.ErrorStr());
    }
    const tinyxml2::XMLElement* root = nullptr;
    // Walks all top-level nodes instead of asking for the root element, which would silently
    // ignore a second root or stray content after it.
    for (const tinyxml2::XMLNode* node = doc.FirstChild(); node; node = node->NextSibling()) {
        if (node->ToDeclaration() || node->ToComment() || is_blank_text(node)) continue;
        if (!node->ToElement()) fail_at(node, "unexpected content outside the root element");
        if (root) fail_at(node, "a second root element <" + std::string(node->Value()) + ">");
        root = node->ToElement();
    }
    if (!root) throw SerializeError("XML has no root element");
    if (std::strcmp(root->Name(), root_name) != 0) {
        fail_at(root, "root element <" + std::string(root->Name()) + ">, expected <" + root_name + ">");
    }
    for (const tinyxml2::XMLAttribute* a = root->FirstAttribute(); a; a = a->Next()) {
        if (std::strcmp(a->Name(), "version") != 0) {
            fail_at(root, std::string("root has an unexpected attribute '") + a->Name() + "'");
        }
    }
    const char* version = root->Attribute("version");
    if (!version) fail_at(root, "root has no version attribute");
    // Compared as text, so "1.0" is refused as well.
    if (std::strcmp(version, format_version) != 0) {
        fail_at(root, std::string("unsupported format version '") + version + "' (this build reads " +
                          format_version + ")");
    }
    // The root counts as the list at depth 1, matching check_writable, and is not itself counted
    // as a value.
    return XmlReader().list(root, 1);
}

}  // namespace engine

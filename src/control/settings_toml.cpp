/*
 * Writes the settings as TOML text and reads such text back in stages, so that a bad file leaves
 * the live settings alone. settings_from_toml fills scratch settings, gathers problems with their
 * line numbers, and only when there are none encodes the result as records in ImportedSettings.
 * import_losses compares those records with the live hubs, and apply_imported_settings decodes
 * them into the live state, matching hubs by address. Stored texts are handled as Windows-1252
 * bytes while the file is UTF-8, so they are converted on the way out and in. A key added to the
 * writers needs its reader too, because an unknown key is refused.
 */
#include "control/settings_toml.h"

#include <toml++/toml.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <utility>

#include "console/text_codec.h"
#include "control/global_options.h"
#include "control/hub_operations.h"
#include "core/defaults.h"
#include "core/global_state.h"
#include "core/hub_encoding.h"
#include "core/settings_file.h"
#include "hubs/hub_address.h"
#include "relay/hub_prefix.h"

namespace hw {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// The bits each word's named settings cover; the rest are kept as they are.
constexpr std::uint32_t kNamedOptionBits = 0x9F;
constexpr std::uint32_t kNamedBanBits = 0x01;
constexpr std::uint32_t kNamedMeasureBits = 0x1F;
// A flag added to kHubFlagKeys needs its bit here as well. Otherwise the bit would also be written
// to kept-flag-bits, and setting the key to false in the file would not clear it.
constexpr std::uint32_t kNamedHubFlagBits = 0x7F;

// Drives both write_hub and read_hub, so one entry adds a flag to both directions. Changing a key
// makes files that hold the former one fail as having an unknown key.
constexpr struct {
    const char* key;
    std::uint32_t bit;
} kHubFlagKeys[] = {
    {"get", hub_flag::kGet},         {"send", hub_flag::kSend},    {"log", hub_flag::kSaveLog},
    {"flood", hub_flag::kCanFlood},  {"spam", hub_flag::kCanSpam}, {"prefix", hub_flag::kPrefixText},
    {"checked", hub_flag::kChecked},
};

// ---- export ---------------------------------------------------------------

std::string utf8(std::string_view bytes) {
    return windows1252_to_utf8(bytes);
}

// A word list as the array of its lines split at CR LF; a list that ends with
// a line end ends with an empty string, so joining gives back the same bytes.
toml::array lines_of(std::string_view list) {
    toml::array lines;
    // An empty list gives [], not [""]. For comparison, "a" CR LF "b" CR LF gives ["a", "b", ""].
    // A lone CR or LF does not split and stays inside its entry as an escape.
    if (list.empty()) return lines;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = list.find(kLineEnd, at);
        lines.push_back(
            utf8(list.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at)));
        if (end == std::string_view::npos) break;
        at = end + kLineEnd.size();
    }
    return lines;
}

// Two lower-case digits per byte, high half first, so 0x3A becomes "3a". read_raw_field accepts no
// upper-case digits, so the two must agree.
std::string hex_of(const std::uint8_t* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t k = 0; k < size; ++k) {
        hex += digits[bytes[k] >> 4];
        hex += digits[bytes[k] & 15];
    }
    return hex;
}

// toml++'s own way of writing values, but every text as a basic string with
// escapes: its multi-line form loses a leading line break (TOML drops a line
// break right after the opening quotes) and its literal form would hold a raw
// line break, which TOML refuses.
constexpr toml::format_flags kValueFormat = toml::toml_formatter::default_flags &
                                            ~toml::format_flags::allow_multi_line_strings &
                                            ~toml::format_flags::allow_literal_strings;

// Writes `key = value` lines in a chosen order; toml++ writes each value, so
// every text is quoted and escaped as TOML wants it.
class TomlWriter {
public:
    explicit TomlWriter(std::ostream& out) : out_(out) {}

    // The key is written bare, without quotes, so it may hold only letters, digits, hyphens and
    // underscores. A text given here must already be UTF-8; put_text is the way in for stored
    // bytes.
    template <class Value>
    void put(std::string_view key, Value&& value) {
        const toml::value node(std::forward<Value>(value));
        out_ << key << " = " << toml::toml_formatter(node, kValueFormat) << "\n";
    }
    void put_text(std::string_view key, std::string_view bytes) { put(key, utf8(bytes)); }
    void put_array(std::string_view key, const toml::array& array) {
        out_ << key << " = " << toml::toml_formatter(array, kValueFormat) << "\n";
    }
    void put_number(std::string_view key, std::uint32_t number) {
        put(key, static_cast<std::int64_t>(number));
    }

    // Bits that no named setting covers, only when there are any.
    void put_kept_bits(std::string_view key, std::uint32_t word, std::uint32_t named) {
        // With word 0x1A3 and named 0x9F, the bits left over are 0x120, written as 288.
        // read_kept_bits and read_hub refuse a number that overlaps the named bits, so they must
        // be masked out here.
        if ((word & ~named) != 0) put_number(key, word & ~named);
    }

    // A field that is never interpreted, in hexadecimal, only when not all zero.
    template <std::size_t N>
    void put_raw_field(std::string_view key, const FixedText<N>& field) {
        // The whole buffer of N bytes is tested and written, which gives exactly the 2 * N digits
        // that read_raw_field demands.
        std::uint8_t raw[N];
        field.copy_raw_to(raw);
        if (std::any_of(raw, raw + N, [](std::uint8_t byte) { return byte != 0; })) put(key, hex_of(raw, N));
    }

    // Written by hand to get 16 numbers on a line. The comma after the last number is allowed in a
    // TOML array. The reader insists on the full number of entries, so none may be skipped.
    void put_width_table(const GlobalSettings& s) {
        constexpr std::size_t kPerLine = 16;
        out_ << "width-table = [";
        for (std::size_t k = 0; k < s.width_table.size(); ++k) {
            out_ << (k % kPerLine == 0 ? "\n    " : " ") << s.width_table[k].load() << ",";
        }
        out_ << "\n]\n";
    }

private:
    std::ostream& out_;
};

// Expects the [settings] header to be written already, as the keys belong to whichever header
// stands last in the output.
void write_global(TomlWriter& w, const GlobalSettings& s) {
    for (const GlobalOption& option : global_options()) {
        if (option.kind == OptionKind::Number)
            w.put_number(option.name, (s.*option.number).load());
        else
            w.put_text(option.name, option_value_text(s, option));
    }
    w.put_array("ignored-nicks", lines_of(s.ignored_nicks_all.str()));
    w.put_array("forbidden-words", lines_of(s.forbidden_words_all.str()));
    w.put_width_table(s);
    w.put_kept_bits("kept-option-bits", s.options.load(), kNamedOptionBits);
    w.put_kept_bits("kept-ban-option-bits", s.ban_options.load(), kNamedBanBits);
    w.put_kept_bits("kept-measure-bits", s.measure_flags.load(), kNamedMeasureBits);
    w.put_raw_field("font-style", s.font_style);
    w.put_raw_field("reserved", s.reserved);
}

void write_hub(TomlWriter& w, const HubSettings& s, bool with_passwords) {
    w.put_text("alias", s.alias.str());
    w.put_text("address", s.address.str());
    w.put_text("hub-name", s.hub_name.str());
    w.put_text("nick", s.nick.str());
    if (with_passwords) w.put_text("password", s.password.str());
    w.put_text("prefix-text", s.prefix_text.str());
    // Loaded once, so that the named keys and the kept bits below describe the same value of the
    // word.
    const std::uint32_t flags = s.flags.load();
    for (const auto& [key, bit] : kHubFlagKeys) w.put(key, (flags & bit) != 0);
    // An encoding value this program does not know stays among the kept bits; an
    // ADC hub's is UTF-8 whatever its record holds, as the bridge speaks it.
    const HubEncoding encoding = hub_text_encoding(s);
    // hub_text_encoding gives an encoding this program can use; if its number differs from the one
    // stored in the flags, the stored one was not understood. In that case no encoding key is
    // written and the mask below leaves the stored bits among the kept ones.
    const bool known_encoding =
        is_adc_address(s.address.str()) ||
        (flags & kEncodingMask) >> kEncodingShift == static_cast<std::uint32_t>(encoding);
    if (known_encoding) w.put("encoding", encoding_info(encoding).name);
    w.put_kept_bits("kept-flag-bits", flags, kNamedHubFlagBits | (known_encoding ? kEncodingMask : 0));
    w.put_array("ignored-nicks", lines_of(s.ignored_nicks.str()));
    w.put_array("forbidden-words", lines_of(s.forbidden_words.str()));
}

// ---- import ---------------------------------------------------------------

// Reads the keys of one table into settings, collecting every problem with its
// line; keys it does not know are problems too.
class TableReader {
public:
    // Table and problems are held by reference and used again in the destructor, so both must
    // outlive the reader.
    TableReader(const toml::table& table, std::string where, std::vector<std::string>& problems)
        : table_(table), where_(std::move(where)), problems_(problems) {}

    // Unknown keys can be told only after the reading is done, so they are reported when the
    // reader goes out of scope. Whoever checks the problem list must let the reader end first.
    ~TableReader() {
        for (const auto& [key, node] : table_)
            if (!known_.count(std::string(key.str())))
                problem(node, "unknown key '" + std::string(key.str()) + "' in " + where_);
    }

    // Marks the key as known even when the table lacks it, which is what keeps the destructor from
    // reporting it. Each supported key must therefore pass through here; asking twice does no
    // harm.
    const toml::node* find(const char* key) {
        known_.insert(key);
        return table_.get(key);
    }

    // An absent key leaves the field as it was, and so does a wrong value. A text that is too long
    // is reported, never cut.
    template <std::size_t N>
    void text(const char* key, FixedText<N>& field, bool required = false) {
        const toml::node* node = find(key);
        if (node == nullptr) {
            if (required) problem(table_, where_ + " has no '" + key + "'");
            return;
        }
        std::string bytes;
        if (!as_bytes(*node, key, bytes)) return;
        // The length counts after the conversion: an é takes two bytes in the file's UTF-8 but
        // only one here.
        if (bytes.size() > FixedText<N>::max_length) {
            problem(*node, std::string(key) + " is " + std::to_string(bytes.size()) +
                               " bytes long; at most " + std::to_string(FixedText<N>::max_length) + " fit");
            return;
        }
        field.assign(bytes);
    }

    // The reverse of lines_of: ["a", "b", ""] joins to "a" CR LF "b" CR LF, six bytes. The field
    // is assigned only once the whole list has been converted and found to fit.
    void lines(const char* key, FixedText<kWordListCapacity>& field) {
        const toml::node* node = find(key);
        if (node == nullptr) return;
        const toml::array* array = node->as_array();
        if (array == nullptr) return problem(*node, std::string(key) + " must be an array of texts");
        std::string joined;
        for (std::size_t k = 0; k < array->size(); ++k) {
            std::string line;
            if (!as_bytes(*array->get(k), key, line)) return;
            if (k > 0) joined += kLineEnd;
            joined += line;
        }
        if (joined.size() > kWordListCapacity - 1)
            return problem(*node, std::string(key) + " is " + std::to_string(joined.size()) +
                                      " bytes long; at most " + std::to_string(kWordListCapacity - 1) +
                                      " fit");
        field.assign(joined);
    }

    // A whole number of 0..limit; false when absent or wrong.
    bool number(const char* key, std::uint32_t limit, std::uint32_t& value) {
        const toml::node* node = find(key);
        return node != nullptr && number_of(*node, key, limit, value);
    }

    // Takes the node and a name apart from find, so that an array element can be reported as, say,
    // width-table[3].
    bool number_of(const toml::node& node, const std::string& name, std::uint32_t limit,
                   std::uint32_t& value) {
        // value_exact accepts only a TOML integer, so 3.0 and "3" are refused. The comparison is
        // made in 64 bits, before the cast: 4294967296 is reported instead of turning into 0.
        const std::optional<std::int64_t> number = node.value_exact<std::int64_t>();
        if (!number || *number < 0 || *number > static_cast<std::int64_t>(limit)) {
            problem(node, name + " must be a whole number 0.." + std::to_string(limit));
            return false;
        }
        value = static_cast<std::uint32_t>(*number);
        return true;
    }

    // An absent key changes nothing. read_hub starts from flags of 0, so there a flag the file
    // does not mention ends up off.
    void flag(const char* key, std::uint32_t bit, std::uint32_t& flags) {
        const toml::node* node = find(key);
        if (node == nullptr) return;
        const std::optional<bool> set = node->value_exact<bool>();
        if (!set) return problem(*node, std::string(key) + " must be true or false");
        flags = *set ? flags | bit : flags & ~bit;
    }

    // The converted bytes may be used only when this returns true; on false the problem has
    // already been added.
    bool as_bytes(const toml::node& node, const std::string& name, std::string& bytes) {
        const std::optional<std::string_view> text = node.value_exact<std::string_view>();
        if (!text) {
            problem(node, name + " must be a text");
            return false;
        }
        if (const std::string why = utf8_to_windows1252_problem(*text, bytes); !why.empty()) {
            problem(node, name + " " + why);
            return false;
        }
        // TOML can spell a NUL as an escape, so a file that parses without error can still hold
        // one.
        if (bytes.find('\0') != std::string::npos) {
            problem(node, name + " must not hold a NUL character");
            return false;
        }
        return true;
    }

    // For a key that is missing altogether the caller passes the table, so the line is then that
    // of the table.
    void problem(const toml::node& node, const std::string& text) {
        problems_.push_back("line " + std::to_string(node.source().begin.line) + ": " + text);
    }

private:
    const toml::table& table_;
    std::string where_;
    std::vector<std::string>& problems_;
    std::set<std::string> known_;
};

// Accepts exactly 2 * N digits and nothing shorter, so a field is replaced as a whole or left
// alone.
template <std::size_t N>
void read_raw_field(TableReader& reader, const char* key, FixedText<N>& field) {
    const toml::node* node = reader.find(key);
    if (node == nullptr) return;
    const std::optional<std::string_view> hex = node->value_exact<std::string_view>();
    std::uint8_t raw[N] = {};
    bool ok = hex && hex->size() == 2 * N;
    for (std::size_t k = 0; ok && k < N; ++k) {
        auto digit = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        const int high = digit((*hex)[2 * k]), low = digit((*hex)[2 * k + 1]);
        ok = high >= 0 && low >= 0;
        // For "3a" this is 3 * 16 + 10 = 58. With a bad digit the result is meaningless, but ok is
        // then false, which ends the loop and keeps raw from being assigned.
        raw[k] = static_cast<std::uint8_t>(high * 16 + low);
    }
    if (!ok)
        return reader.problem(*node,
                              std::string(key) + " must be " + std::to_string(2 * N) + " hexadecimal digits");
    field.assign_raw(raw, N);
}

template <class Word>
void read_kept_bits(TableReader& reader, const char* key, std::atomic<Word>& word, std::uint32_t named) {
    std::uint32_t kept = 0;
    // The largest number that uses only unnamed bits of this word. For a 16-bit word and named
    // 0x9F it is 0xFF60, or 65376. The limit alone is not enough, since 1 lies below it and is a
    // named bit; hence the second test.
    const std::uint32_t limit = static_cast<std::uint32_t>(static_cast<Word>(~Word{0}) & ~named);
    if (reader.find(key) != nullptr && reader.number(key, limit, kept) && (kept & named) != 0)
        reader.problem(*reader.find(key), std::string(key) + " must leave the named bits clear");
    // Runs even when the key is absent: kept is then 0, so unnamed bits are cleared instead of
    // keeping what the defaults set. The named bits stay as the options above stored them.
    word.store(static_cast<Word>((word.load() & named) | (kept & ~named)));
}

// Into a scratch state that holds no hubs, so storing an option recomputes nothing.
void read_global(const toml::table& table, GlobalState& scratch, std::vector<std::string>& problems) {
    // The scratch state already holds the defaults, so a key the file leaves out gives the default
    // and not the value now in use.
    GlobalSettings& s = scratch.settings;
    TableReader reader(table, "[settings]", problems);
    for (const GlobalOption& option : global_options()) {
        const std::string name(option.name);
        // find takes a C string, so an option's name must be followed by a NUL, as a string
        // literal is.
        const toml::node* node = reader.find(option.name.data());
        if (node == nullptr) continue;
        std::string text;
        if (option.kind == OptionKind::Number) {
            std::uint32_t number = 0;
            if (reader.number_of(*node, name, 65535, number))
                (s.*option.number).store(static_cast<std::uint16_t>(number));
            continue;
        }
        if (!reader.as_bytes(*node, name, text)) continue;
        OptionValue value;
        // Text options are parsed from the stored byte form, and the problem may quote those
        // bytes, so it is converted back to UTF-8 for the list.
        if (const std::string problem = parse_option_value(option, text, value); !problem.empty()) {
            reader.problem(*node, utf8(problem));
            continue;
        }
        store_option(scratch, option, value);
    }
    reader.lines("ignored-nicks", s.ignored_nicks_all);
    reader.lines("forbidden-words", s.forbidden_words_all);
    if (const toml::node* node = reader.find("width-table")) {
        const toml::array* array = node->as_array();
        // A table of any other length is refused as a whole. Inside one of the right length each
        // wrong entry is reported with its index, counted from 0.
        if (array == nullptr || array->size() != s.width_table.size()) {
            reader.problem(*node, "width-table must be an array of 256 whole numbers");
        } else {
            for (std::size_t k = 0; k < array->size(); ++k) {
                std::uint32_t width = 0;
                if (reader.number_of(*array->get(k), "width-table[" + std::to_string(k) + "]", 65535, width))
                    s.width_table[k].store(static_cast<std::uint16_t>(width));
            }
        }
    }
    read_kept_bits(reader, "kept-option-bits", s.options, kNamedOptionBits);
    read_kept_bits(reader, "kept-ban-option-bits", s.ban_options, kNamedBanBits);
    read_kept_bits(reader, "kept-measure-bits", s.measure_flags, kNamedMeasureBits);
    read_raw_field(reader, "font-style", s.font_style);
    read_raw_field(reader, "reserved", s.reserved);
}

void read_hub(const toml::table& table, std::size_t number, HubSettings& s, bool& has_password,
              std::vector<std::string>& problems) {
    TableReader reader(table, "[[hub]] " + std::to_string(number), problems);
    // The texts a person types are checked as the hub editor and the commands check them.
    const auto check = [&reader](const char* key, const std::string& problem) {
        // Without the key there is no node, and so no line, to point at. A missing address loses
        // nothing by this, because it was already reported as required.
        if (!problem.empty() && reader.find(key) != nullptr) reader.problem(*reader.find(key), utf8(problem));
    };
    reader.text("address", s.address, true);
    check("address", address_problem(s.address.str()));
    reader.text("alias", s.alias);
    // Needs the address, so it has to come after the address was read. Only an absent alias is
    // derived; one given as "" goes to the check as it stands.
    if (reader.find("alias") == nullptr) s.alias.assign(alias_of_address(s.address.str()));
    check("alias", alias_problem(s.alias.str()));
    reader.text("hub-name", s.hub_name);
    reader.text("nick", s.nick);
    check("nick", nick_problem(s.nick.str()));
    // The presence of the key counts, not its content: password = "" means the hub shall have
    // none, while no key at all lets apply_imported_settings keep the one it has.
    has_password = reader.find("password") != nullptr;
    reader.text("password", s.password);
    reader.text("prefix-text", s.prefix_text);
    std::uint32_t flags = 0;
    for (const auto& [key, bit] : kHubFlagKeys) reader.flag(key, bit, flags);
    // The bits that kept-flag-bits may not touch. The encoding bits join them only when the file
    // names an encoding, so a value that write_hub left among the kept bits is accepted here.
    std::uint32_t named = kNamedHubFlagBits;
    if (const toml::node* node = reader.find("encoding")) {
        named |= kEncodingMask;
        // The tests build on each other: a text, then a known name, then an encoding that suits
        // the hub's address, which must have been read by now. Only then do the bits enter flags.
        const std::optional<std::string_view> name = node->value_exact<std::string_view>();
        if (!name)
            reader.problem(*node, "encoding must be a text");
        else if (const std::optional<HubEncoding> encoding = encoding_named(*name); !encoding)
            reader.problem(*node, unknown_encoding_problem(*name));
        else if (const std::string problem = encoding_problem(s.address.str(), *encoding); !problem.empty())
            reader.problem(*node, problem);
        else
            flags |= std::uint32_t{static_cast<std::uint8_t>(*encoding)} << kEncodingShift;
    }
    std::uint32_t kept = 0;
    if (reader.find("kept-flag-bits") != nullptr && reader.number("kept-flag-bits", 0xFFFFFFFFu, kept) &&
        (kept & named) != 0)
        reader.problem(*reader.find("kept-flag-bits"), "kept-flag-bits must leave the named bits clear");
    s.flags.store(flags | (kept & ~named));
    // An ADC hub's text is UTF-8, whether the file says so or not; an IRC
    // channel's is UTF-8 unless the file names another.
    const HubProtocol protocol = hub_protocol_of(s.address.str());
    // Must follow the store above, which writes the whole word and would undo the encoding set
    // here.
    if (protocol == HubProtocol::Adc || (protocol == HubProtocol::Irc && reader.find("encoding") == nullptr))
        set_hub_encoding(s, HubEncoding::Utf8);
    reader.lines("ignored-nicks", s.ignored_nicks);
    reader.lines("forbidden-words", s.forbidden_words);
}

}  // namespace

std::string settings_to_toml(const GlobalState& state, bool with_passwords) {
    std::ostringstream out;
    out << "# Hubweaver settings: 'hubweaver import FILE' reads them back.\n"
        << "# Word lists are arrays of their lines; an empty last line means the list ends with a line "
           "end.\n";
    if (!with_passwords)
        out << "# Passwords are left out: an import keeps the password of a hub with the same address.\n";
    TomlWriter writer(out);
    out << "\n[settings]\n";
    write_global(writer, state.settings);
    // Each [[hub]] header opens a new table that takes the keys after it. The hubs come last,
    // since a global key written after one of them would count as that hub's.
    state.hubs.for_each([&](const Hub& hub) {
        out << "\n[[hub]]\n";
        write_hub(writer, hub.settings, with_passwords);
    });
    return out.str();
}

// Returns an empty list on success, and imported is touched only in that case. A syntax error is
// returned alone, because without a parsed tree nothing else can be checked; later problems are
// gathered so that one run shows them together.
std::vector<std::string> settings_from_toml(std::string_view text, ImportedSettings& imported) {
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& error) {
        return {"line " + std::to_string(error.source().begin.line) + ": " +
                std::string(error.description())};
    }
    // An export that failed leaves an empty file; importing it would wipe every setting.
    if (root.empty())
        return {"the file holds no [settings] and no [[hub]]: there is nothing to import"};
    std::vector<std::string> problems;
    GlobalState scratch;
    apply_defaults(scratch);
    std::vector<bool> has_password;
    std::vector<std::unique_ptr<HubSettings>> hubs;
    {
        // The braces end this reader before problems is examined. Its destructor is what reports
        // unknown top-level keys, and those would otherwise be added too late to stop the import.
        TableReader top(root, "the file", problems);
        if (const toml::node* settings = top.find("settings")) {
            if (const toml::table* table = settings->as_table())
                read_global(*table, scratch, problems);
            else
                top.problem(*settings, "settings must be a table ([settings])");
        }
        // A file with [settings] but no [[hub]] is accepted with no hubs, and applying it then
        // removes the hubs there are.
        if (const toml::node* list = top.find("hub")) {
            const toml::array* array = list->as_array();
            // Once this test has passed each element is a table, so as_table in the loop below
            // cannot give null.
            if (array == nullptr || !array->is_array_of_tables()) {
                top.problem(*list, "hub must be a list of tables ([[hub]])");
            } else if (const std::string problem = hub_count_problem(array->size()); !problem.empty()) {
                top.problem(*list, problem);
            } else {
                for (std::size_t k = 0; k < array->size(); ++k) {
                    hubs.push_back(std::make_unique<HubSettings>());
                    bool password = false;
                    const toml::table& table = *array->get(k)->as_table();
                    read_hub(table, k + 1, *hubs.back(), password, problems);
                    has_password.push_back(password);
                    // Compares with the earlier hubs only, so hub 3 meets 1 and 2 and each pair is
                    // judged once. The clash is reported at the later hub's line.
                    for (std::size_t earlier = 0; earlier < k; ++earlier) {
                        const HubSettings &one = *hubs.back(), &other = *hubs[earlier];
                        const std::string clash = names_clash(one.address.str(), one.alias.str(),
                                                              other.address.str(), other.alias.str());
                        if (!clash.empty()) top.problem(table, utf8(clash));
                    }
                }
            }
        }
    }
    if (!problems.empty()) return problems;
    imported.global_block = encode_global_settings(scratch.settings);
    imported.hubs.clear();
    for (std::size_t k = 0; k < hubs.size(); ++k)
        imported.hubs.push_back({encode_hub_settings(*hubs[k]), has_password[k]});
    return {};
}

// Works on decoded copies and changes nothing, so it can be asked before the import is applied.
ImportLosses import_losses(const GlobalState& state, const ImportedSettings& imported) {
    std::vector<std::unique_ptr<HubSettings>> incoming;
    for (const ImportedSettings::ImportedHub& entry : imported.hubs) {
        incoming.push_back(std::make_unique<HubSettings>());
        decode_hub_settings(*incoming.back(), entry.record.data(), entry.record.size());
    }
    ImportLosses losses;
    state.hubs.for_each([&](const Hub& hub) {
        const std::string address = hub.settings.address.str();
        std::size_t k = 0;
        while (k < incoming.size() && !addresses_match(incoming[k]->address.str(), address)) ++k;
        // A hub whose address the file lacks is lost. A password counts as dropped only if the
        // file gives an empty one and the hub has one now: a left-out password is kept, and a
        // different one replaces it.
        if (k == incoming.size())
            losses.removed_hubs.push_back(hub.settings.alias.str());
        else if (imported.hubs[k].has_password && incoming[k]->password.empty() && !hub.settings.password.empty())
            losses.dropped_passwords.push_back(hub.settings.alias.str());
    });
    return losses;
}

// Expects records that settings_from_toml filled, as nothing is checked again here. A hub whose
// address matches keeps its Hub object and only its settings are replaced, so pointers to it stay
// valid; the returned hubs are the newly created ones.
std::vector<Hub*> apply_imported_settings(GlobalState& state, const ImportedSettings& imported) {
    decode_global_settings(state.settings, imported.global_block.data(), imported.global_block.size());
    // Taken before any hub is created, so that it lists only those that were there before the
    // import.
    std::vector<Hub*> old_hubs;
    state.hubs.for_each([&](Hub& hub) { old_hubs.push_back(&hub); });
    std::vector<Hub*> order, added;
    for (const ImportedSettings::ImportedHub& entry : imported.hubs) {
        HubSettings incoming;
        decode_hub_settings(incoming, entry.record.data(), entry.record.size());
        const std::string address = incoming.address.str();
        Hub* hub = nullptr;
        for (Hub*& old : old_hubs) {
            if (old != nullptr && addresses_match(old->settings.address.str(), address)) {
                // Clearing the entry lets an old hub be matched only once, and what is still set
                // after the loop are the hubs the file does not name.
                hub = std::exchange(old, nullptr);
                break;
            }
        }
        // The file left the password out: the hub keeps its own, byte for byte.
        std::uint8_t own_password[decltype(HubSettings::password)::capacity] = {};
        const bool keeps_password = hub != nullptr && !entry.has_password;
        // Has to be copied out before the decode below, which overwrites the whole settings,
        // password included.
        if (keeps_password) hub->settings.password.copy_raw_to(own_password);
        if (hub == nullptr) {
            hub = state.hubs.create();
            if (hub == nullptr) break;  // no memory: the hubs so far are taken
            added.push_back(hub);
        }
        decode_hub_settings(hub->settings, entry.record.data(), entry.record.size());
        if (keeps_password) hub->settings.password.assign_raw(own_password, sizeof own_password);
        order.push_back(hub);
    }
    // Done before relink, so that order names the hubs that remain: the matched ones and the new
    // ones.
    for (Hub* gone : old_hubs)
        if (gone != nullptr) delete_hub(state, *gone);
    state.hubs.relink(order);  // in the file's order
    // Comes last because both the global settings and the hubs were replaced by decoding, without
    // going through store_option.
    compute_all_hub_prefixes(state);
    return added;
}

}  // namespace hw

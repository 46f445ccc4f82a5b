/*
 * Turns the command line into RenderOptions, or into one line saying why it cannot.
 * parseRenderArgs takes arguments from an ArgumentReader and looks each one up in kOptions: a
 * match goes to takeOption, which reads, checks and applies its value, and anything else goes to
 * takeWord as the input or a mistake. Rules about several options wait for checkTogether after the
 * last argument, so the order of the options does not affect them. A new option of an existing
 * kind needs a row in the table, a field to set and its text in renderUsage.
 */
#include "host/render/render_args.h"

#include "host/render/input/live_input.h"
#include "host/render/live/live_keys.h"
#include "host/render/option_values.h"

namespace host {
namespace {

// The refusal texts in kOptions and some of the usage text repeat limits like these as plain
// digits. Changing one here means changing those strings as well.
constexpr int kMaxSide = 16384;
constexpr int kMaxFrames = 1000000;
constexpr double kMaxSeconds = 86400.0;
constexpr double kMaxFps = 1000.0;
constexpr double kMaxBpm = 1000.0; // itself refused

// What an option takes after it.
enum class ValueKind {
    None,        // a flag
    Text,        // any text, empty too
    NonEmpty,    // any text but the empty one
    Size,        // "WxH", both sides in range
    WholeNumber, // in range
    Number,      // finite, in range
    Assignment,  // "Name=value"
};

// An option's value once read; its kind says which member holds it.
struct OptionValue {
    std::string text; // as given
    int whole = 0;
    double number = 0.0;
    int width = 0;
    int height = 0;
    ParameterAssignment assignment;
};

// The options so far, and whether -o was given at all (its value may be empty).
struct ParsedArgs {
    RenderOptions options;
    bool outputGiven = false;
};

// One row of the table. The name is matched exactly, the kind tells readValue how to parse, and
// the range is consulted only by the kinds listed beside it.
struct OptionRule {
    std::string_view name;
    std::string_view shortName; // empty: none
    ValueKind kind;
    ValueRange range; // Size, WholeNumber and Number
    // Follows the option's name when a value is refused; the value given is
    // quoted after it, except for NonEmpty, whose refused value is empty.
    std::string_view refusal;
    // Runs only after the value has been accepted, so it can store without checking. A plain
    // function pointer is enough because the lambdas capture nothing, and it lets the table be
    // constexpr.
    void (*apply)(ParsedArgs& parsed, const OptionValue& value);
};

// Both ends are allowed, so 1 and 16384 are accepted as sides.
constexpr ValueRange kSides = ValueRange::from(1).upTo(kMaxSide);
// Zero is excluded but fractions are not: 0.5 is one frame every two seconds.
constexpr ValueRange kAnyRate = ValueRange::above(0).upTo(kMaxFps);

// Every option: its names, what value it takes in what range, how it
// refuses one, and what it sets.
// clang-format off
constexpr OptionRule kOptions[] = {
    {"--help", "-h", ValueKind::None, {}, "",
     [](ParsedArgs& p, const OptionValue&) { p.options.help = true; }},
    {"--fast", "", ValueKind::None, {}, "",
     [](ParsedArgs& p, const OptionValue&) { p.options.fast = true; }},
    {"--quiet", "-q", ValueKind::None, {}, "",
     [](ParsedArgs& p, const OptionValue&) { p.options.quiet = true; }},
    {"--window", "", ValueKind::None, {}, "",
     [](ParsedArgs& p, const OptionValue&) { p.options.window = true; }},
    {"-y", "", ValueKind::None, {}, "",
     [](ParsedArgs& p, const OptionValue&) { p.options.overwrite = true; }},
    {"-n", "", ValueKind::None, {}, "",
     [](ParsedArgs& p, const OptionValue&) { p.options.neverOverwrite = true; }},
    {"--output", "-o", ValueKind::Text, {}, "",
     [](ParsedArgs& p, const OptionValue& v) { p.options.output = v.text; p.outputGiven = true; }},
    {"--size", "", ValueKind::Size, kSides, "wants WxH with sides 1 to 16384",
     [](ParsedArgs& p, const OptionValue& v) { p.options.width = v.width;
                                               p.options.height = v.height; }},
    {"--frames", "", ValueKind::WholeNumber, ValueRange::from(1).upTo(kMaxFrames),
     "wants a whole number from 1 to 1000000",
     [](ParsedArgs& p, const OptionValue& v) { p.options.frames = v.whole; }},
    {"--seconds", "", ValueKind::Number, ValueRange::above(0).upTo(kMaxSeconds),
     "wants a number above 0 and at most 86400",
     [](ParsedArgs& p, const OptionValue& v) { p.options.seconds = v.number; }},
    {"--fps", "", ValueKind::Number, kAnyRate, "wants a number above 0 and at most 1000",
     [](ParsedArgs& p, const OptionValue& v) { p.options.fps = v.number; }},
    {"--camera-size", "", ValueKind::Size, kSides, "wants WxH with positive sides",
     [](ParsedArgs& p, const OptionValue& v) { p.options.camera.width = v.width;
                                               p.options.camera.height = v.height; }},
    {"--camera-fps", "", ValueKind::Number, kAnyRate, "wants a number above 0 and at most 1000",
     [](ParsedArgs& p, const OptionValue& v) { p.options.camera.fps = v.number; }},
    {"--bpm", "", ValueKind::Number, ValueRange::above(0).below(kMaxBpm),
     "wants a number above 0 and below 1000",
     [](ParsedArgs& p, const OptionValue& v) { p.options.bpm = v.number; }},
    {"--param", "", ValueKind::Assignment, {}, kAssignmentRefusal,
     [](ParsedArgs& p, const OptionValue& v) { p.options.parameters.push_back(v.assignment); }},
    {"--sheet", "", ValueKind::Text, {}, "",
     [](ParsedArgs& p, const OptionValue& v) { p.options.sheet = v.text; }},
    {"--mask-out", "", ValueKind::NonEmpty, {}, "needs a directory",
     [](ParsedArgs& p, const OptionValue& v) { p.options.maskDir = v.text; }},
    {"--module", "", ValueKind::Text, {}, "",
     [](ParsedArgs& p, const OptionValue& v) { p.options.modulePath = v.text; }},
};
// clang-format on

const OptionRule* ruleFor(std::string_view option) {
    // Names must match in full, so "--frame" is not taken for "--frames". Null sends the argument
    // to takeWord.
    for (const OptionRule& rule : kOptions) {
        // Without the check for an empty short name, an empty argument would equal the short name
        // of the first rule that has none, and would switch on --fast.
        if (option == rule.name || (!rule.shortName.empty() && option == rule.shortName)) {
            return &rule;
        }
    }
    return nullptr;
}

// Reads text as the rule's kind into value; false when it is not one, or
// out of the rule's range.
bool readValue(const OptionRule& rule, const std::string& text, OptionValue& value) {
    // Kept for each kind, which is why Text and NonEmpty have nothing more to store.
    value.text = text;
    // There is no default case, so a compiler can warn when a new ValueKind is not handled here.
    switch (rule.kind) {
    case ValueKind::None:
    case ValueKind::Text:
        return true;
    case ValueKind::NonEmpty:
        return !text.empty();
    case ValueKind::Size:
        return parseSizeIn(text, rule.range, value.width, value.height);
    case ValueKind::WholeNumber:
        // The range is tested only once the text has parsed. "--frames 0" is a whole number but
        // lies below the range, so it is refused with the same text as "--frames abc".
        return parseInt(text, value.whole) && rule.range.holds(value.whole);
    case ValueKind::Number:
        return parseDouble(text, value.number) && rule.range.holds(value.number);
    case ValueKind::Assignment:
        if (auto assignment = splitAssignment(text)) {
            value.assignment = std::move(*assignment);
            return true;
        }
        return false;
    }
    return false;
}

// The command line, one argument at a time.
class ArgumentReader {
public:
    // What next() returns: the option without its value, or a plain word unchanged. An inlineValue
    // that is set but empty, from "--sheet=", differs from none at all.
    struct Argument {
        std::string option;
        std::optional<std::string> inlineValue; // from "--name=value"
    };

    // Keeps a reference to the list, which must outlive the reader.
    explicit ArgumentReader(const std::vector<std::string>& args) : args_(args) {}

    bool done() const { return next_ >= args_.size(); }

    // Call only while done() is false, since the index is not checked here.
    Argument next() {
        Argument argument{args_[next_++], std::nullopt};
        std::string& option = argument.option;
        // Only long options are split. An input named "a=b.png" keeps its equals sign, and "-o=x"
        // stays whole and ends up as an unknown option.
        if (option.rfind("--", 0) == 0) {
            // The first equals sign ends the name and later ones belong to the value:
            // "--param=Size=130 px" gives "--param" and "Size=130 px". The value is copied out
            // before the name is cut short.
            if (const auto equals = option.find('='); equals != std::string::npos) {
                argument.inlineValue = option.substr(equals + 1);
                option.resize(equals);
            }
        }
        return argument;
    }

    // The value of the option just read: the one given with it, else the
    // next argument; empty when there is none.
    std::optional<std::string> valueOf(const Argument& argument) {
        // Must be called at most once for each argument, because the other branch moves the reader
        // on.
        if (argument.inlineValue) {
            return argument.inlineValue;
        }
        if (done()) {
            return std::nullopt;
        }
        // Taken whatever it looks like, even with a leading dash, so it will not be read as an
        // option of its own afterwards.
        return args_[next_++];
    }

private:
    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
};

// The option's value (if it takes one) read and applied. False with a
// one-line reason.
bool takeOption(const OptionRule& rule, const ArgumentReader::Argument& argument,
                ArgumentReader& reader, ParsedArgs& parsed, std::string& error) {
    OptionValue value;
    // A flag skips this block and leaves the next argument for the main loop.
    if (rule.kind != ValueKind::None) {
        const auto text = reader.valueOf(argument);
        if (!text) {
            error = argument.option + " needs a value";
            return false;
        }
        if (!readValue(rule, *text, value)) {
            error = argument.option + " " + std::string(rule.refusal);
            // The refused value is empty for this kind, so quoting it would add nothing to the
            // message.
            if (rule.kind != ValueKind::NonEmpty) {
                error += ", got \"" + *text + "\"";
            }
            return false;
        }
    }
    // Flags get a default OptionValue, which their lambdas ignore. A repeated option overwrites
    // the earlier value, except --param, which adds to the list.
    rule.apply(parsed, value);
    return true;
}

// An argument that names no option: the input, or a mistake.
bool takeWord(const std::string& word, RenderOptions& options, std::string& error) {
    // A lone "-" has size 1 and passes as an input name. Longer words with a leading dash are
    // taken for mistyped options, so a file with such a name has to be given as "./-name.png".
    if (word.size() > 1 && word[0] == '-') {
        error = "unknown option " + word + " (see --help)";
        return false;
    }
    // Compares against what is already stored, so the second word is the one refused and both are
    // named in the message.
    if (!options.input.empty()) {
        error = "more than one input: \"" + options.input + "\" and \"" + word + "\"";
        return false;
    }
    options.input = word;
    return true;
}

// What the options ask for together.
bool checkTogether(const ParsedArgs& parsed, std::string& error) {
    // The first rule broken gives the message, so the order of the checks decides what the user
    // sees when several apply.
    const RenderOptions& options = parsed.options;
    if (options.input.empty()) {
        error = "no input image or video given (see --help)";
        return false;
    }
    if (options.overwrite && options.neverOverwrite) {
        error = "-y overwrites existing outputs and -n never does: give one of them";
        return false;
    }
    // The camera options mean nothing to a file, so they are refused here instead of being
    // ignored.
    if (options.camera.any() && !classifyLiveInput(options.input)) {
        error = "--camera-size and --camera-fps ask a camera for a mode, and \"" + options.input +
                "\" is not a camera";
        return false;
    }
    // Without a window an output is required, and the checks after this block do not apply.
    if (!options.window) {
        if (options.output.empty()) {
            error = "no output given: use -o OUT.mp4, -o OUT.png or -o OUT_DIR (or --window)";
            return false;
        }
        return true;
    }
    // With a window -o is optional, so an empty output is normal unless -o was given with an empty
    // value. Only outputGiven can tell the two apart.
    if (parsed.outputGiven && options.output.empty()) {
        error = "-o needs a value";
        return false;
    }
    // Pairs each condition with the name for the message; the first that holds is reported.
    for (const auto& [given, name] :
         {std::pair{options.fast, "--fast"}, std::pair{!options.sheet.empty(), "--sheet"},
          std::pair{!options.maskDir.empty(), "--mask-out"}}) {
        if (given) {
            error = std::string(name) + " does not go with --window";
            return false;
        }
    }
    return true;
}

} // namespace

// Offers the same splitting to callers that have an assignment but no command line. The message is
// worded as takeOption words it for "--param", so both routes report a bad assignment alike.
std::optional<ParameterAssignment> parseAssignment(std::string_view text, std::string& error) {
    auto assignment = splitAssignment(text);
    if (!assignment) {
        error =
            "--param " + std::string(kAssignmentRefusal) + ", got \"" + std::string(text) + "\"";
    }
    return assignment;
}

std::optional<RenderOptions> parseRenderArgs(const std::vector<std::string>& args,
                                             std::string& error) {
    // Each pass consumes one argument, plus the next one when an option takes its value from
    // there. The first failure ends the parse and leaves its reason in error.
    ParsedArgs parsed;
    ArgumentReader reader(args);
    while (!reader.done()) {
        const ArgumentReader::Argument argument = reader.next();
        const OptionRule* rule = ruleFor(argument.option);
        const bool taken = rule != nullptr ? takeOption(*rule, argument, reader, parsed, error)
                                           : takeWord(argument.option, parsed.options, error);
        if (!taken) {
            return std::nullopt;
        }
        // --help wants nothing else checked.
        if (parsed.options.help) {
            // Returns before checkTogether, so "--help" works without an input or output.
            // Arguments before it have already been checked, though: "--frames 0 --help" still
            // fails.
            return parsed.options;
        }
    }
    if (!checkTogether(parsed, error)) {
        return std::nullopt;
    }
    return parsed.options;
}

// The ranges and defaults shown are plain text, not derived from the constants or RenderOptions,
// so they have to be kept in step by hand.
std::string renderUsage() {
    return "usage: quillo-render INPUT -o OUTPUT [--size WxH] [--fps F] [--seconds S]\n"
           "                     [--frames N] [--bpm B] [--param \"Name=value\"]...\n"
           "                     [--sheet FILE.png] [--mask-out DIR] [--module PATH]\n"
           "                     [--fast] [--quiet] [--camera-size WxH] [--camera-fps F]\n"
           "                     [-y | -n]\n"
           "       quillo-render INPUT --window [-o OUTPUT] [--size WxH] [--fps F] ...\n"
           "\n"
           "Plays a still image (PNG, JPEG) or a video file through the plugin as a live\n"
           "host would and writes what it draws. Audio is dropped.\n"
           "INPUT may also be a camera (/dev/video0), captured until Ctrl-C or --seconds,\n"
           "or lavfi:GRAPH, a libavfilter source read the same way (lavfi:testsrc2).\n"
           "\n"
           "  -o, --output OUTPUT  OUT.mp4: an H.264 video\n"
           "                       OUT.png: a single PNG of the last frame\n"
           "                       DIR/name_%05d.png: numbered PNG frames\n"
           "                       DIR: DIR/frame_00000.png onwards (created if missing)\n"
           "                       /dev/videoN: a virtual camera (a v4l2loopback device)\n"
           "                       /dev/null: nothing (the frames are drawn and dropped)\n"
           "  -y                   overwrite existing outputs (numbered frames: remove the\n"
           "                       earlier run's first); never the input\n"
           "  -n                   never overwrite: refuse an output that exists\n"
           "                       (neither: ask on a terminal, otherwise refuse)\n"
           "  --size WxH           output size (default: the input's size)\n"
           "  --fps F              output frame rate (default: the video's, 30 for a still)\n"
           "  --seconds S          a still's clip length (default 4); at most S of a video\n"
           "  --frames N           at most N frames\n"
           "  --camera-size WxH    ask the camera for this picture size\n"
           "  --camera-fps F       ask the camera for this frame rate\n"
           "  --bpm B              host tempo in beats per minute (default 120)\n"
           "  --param Name=value   set a parameter by its host name to a value as the\n"
           "                       plugin shows it (parameters below)\n"
           "  --sheet FILE.png     also write a contact sheet of 12 evenly spaced frames\n"
           "  --mask-out DIR       also write the person mask of each frame as grey\n"
           "                       DIR/mask_00000.png onwards (two extra plugin frames each)\n"
           "  --module PATH        plugin module to load (default: the one built alongside)\n"
           "  --fast               do not pace frames at the frame rate (timing then differs)\n"
           "  --window             show it live in a window, tuned at the keyboard (keys\n"
           "                       below); a still plays until the window is closed; with\n"
           "                       -o also records what it shows\n"
           "  -q, --quiet          print nothing but errors\n"
           "\n"
           "Keys in the window:\n" +
           [] {
               // The key list comes from keyHelpLines, so it needs no second copy here. Each line
               // is indented by two spaces to match the options above.
               std::string lines;
               for (const std::string& line : keyHelpLines()) {
                   lines += "  " + line + "\n";
               }
               return lines;
           }();
}

} // namespace host

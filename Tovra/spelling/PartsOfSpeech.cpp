// PartsOfSpeech.cpp - closed word classes from short lists, open classes from suffixes and the
// word before. Wrong guesses only colour a word wrongly, so an unknown word stays untagged
// rather than called a noun by default.
#include "spelling/PartsOfSpeech.hpp"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace tovra::PartsOfSpeech {

// Gives the words of each text a word class with their positions in UTF-16 units. `tags` hands
// each text to `tagText`, which splits it with `words`, lets `classify` choose a class from the
// word and the class of the word before, and turns that into a kind with `kindOf`. Classes without
// a kind give no tag but still serve as context for the next word, so words must be taken in
// order. The lexicon is the one piece of shared state, built on first use and only read after
// that.
bool Tag::operator==(const Tag& other) const {
    return start == other.start && end == other.end && std::strcmp(kind, other.kind) == 0;
}

// GoogleTest finds this by its name in Tag's namespace and uses it to print tags in failed checks.
void PrintTo(const Tag& tag, std::ostream* out) { *out << '[' << tag.start << ", " << tag.end << ", " << tag.kind << ']'; }

namespace {

// Only the five classes named by the constants below reach the result. Determiner, Pronoun, Modal
// and To steer the guess for the next word. Preposition keeps a listed word away from the guesses:
// "during" would otherwise be a verb for its "ing".
enum class Class { Unknown, Noun, Verb, Adjective, Adverb, Conjunction, Determiner, Pronoun, Preposition, Modal, To };

// These are literals that live as long as the program, so a tag can hold the pointer without
// owning it.
constexpr const char* kNoun = "noun";
constexpr const char* kVerb = "verb";
constexpr const char* kAdjective = "adjective";
constexpr const char* kAdverb = "adverb";
constexpr const char* kConjunction = "conjunction";

const std::unordered_map<std::string_view, Class>& lexicon() {
    // Built once, on the first call, and never freed, so no destructor runs at exit. The keys are
    // views of string literals, so they stay valid too.
    static const auto* table = [] {
        auto* map = new std::unordered_map<std::string_view, Class>;
        const auto put = [&](Class c, std::initializer_list<std::string_view> words) {
            // `emplace` keeps an entry that is already there, so the order of the lists below
            // decides for a word in two of them: "like" stays a preposition and "work" a verb.
            // Moving a list can change tags.
            for (auto w : words) map->emplace(w, c);
        };
        put(Class::Determiner, {"a", "an", "the", "this", "that", "these", "those", "my", "your", "his", "her", "its",
                                "our", "their", "some", "any", "no", "every", "each", "either", "neither", "all",
                                "both", "many", "much", "few", "several", "another", "such", "what", "which", "whose"});
        put(Class::Pronoun, {"i", "you", "he", "she", "it", "we", "they", "me", "him", "us", "them", "mine", "yours",
                             "hers", "ours", "theirs", "myself", "yourself", "himself", "herself", "itself",
                             "ourselves", "themselves", "who", "whom", "someone", "something", "anyone", "anything",
                             "everyone", "everything", "nobody", "nothing", "one"});
        put(Class::Preposition, {"of", "in", "on", "at", "by", "for", "with", "from", "into", "onto", "about", "over",
                                 "under", "between", "through", "during", "without", "within", "against", "among",
                                 "after", "before", "behind", "below", "above", "across", "around", "near", "off",
                                 "upon", "toward", "towards", "via", "per", "like", "up", "down", "out"});
        put(Class::Conjunction, {"and", "or", "but", "nor", "yet", "so", "because", "although", "though", "while",
                                 "whereas", "unless", "if", "since", "until", "whether", "than", "when", "whenever",
                                 "where", "wherever"});
        put(Class::Modal, {"will", "would", "can", "could", "shall", "should", "may", "might", "must"});
        put(Class::To, {"to"});
        put(Class::Verb, {"is", "am", "are", "was", "were", "be", "been", "being", "have", "has", "had", "do", "does",
                          "did", "go", "goes", "went", "gone", "get", "got", "make", "made", "say", "said", "see",
                          "saw", "seen", "know", "knew", "known", "take", "took", "taken", "come", "came", "think",
                          "thought", "give", "gave", "given", "find", "found", "tell", "told", "write", "wrote",
                          "written", "read", "run", "ran", "keep", "kept", "let", "put", "seem", "seems", "feel",
                          "felt", "become", "became", "leave", "left", "bring", "brought", "begin", "began", "begun",
                          "show", "hear", "heard", "want", "need", "use", "work", "try", "ask", "call", "look",
                          "help", "jump", "jumps", "love", "like", "sleeps", "sleep", "eat", "ate", "eats"});
        put(Class::Adverb, {"not", "very", "also", "often", "always", "never", "sometimes", "soon", "now", "then",
                            "here", "there", "too", "quite", "rather", "almost", "already", "still", "just", "even",
                            "again", "ever", "perhaps", "maybe", "well", "yesterday", "today", "tomorrow", "fast",
                            "hard", "later", "once", "twice", "away", "together", "indeed", "instead"});
        put(Class::Adjective, {"good", "bad", "new", "old", "big", "small", "great", "little", "long", "short", "high",
                               "low", "large", "young", "other", "same", "different", "important", "right", "wrong",
                               "early", "late", "hot", "cold", "red", "blue", "green", "black", "white", "quick",
                               "slow", "lazy", "brown", "happy", "sad", "easy", "simple", "clear", "full", "free",
                               "true", "false", "real", "whole", "best", "better", "first", "last", "next"});
        put(Class::Noun, {"time", "year", "people", "way", "day", "man", "woman", "child", "children", "world",
                          "life", "hand", "part", "place", "case", "week", "thing", "things", "dog", "cat", "house",
                          "word", "words", "text", "book", "water", "name", "home", "work", "school", "city",
                          "fox", "friend", "night", "morning", "money", "car", "door", "room", "idea", "story",
                          "fact", "month", "lot", "head", "face", "eye", "eyes", "question", "problem", "note",
                          "notes", "editor", "document", "file", "files", "folder"});
        return map;
    }();
    return *table;
}

// Suffixes longest first within each class; the first class whose suffix fits wins.
struct Suffix {
    std::string_view end;
    Class cls;
};
// Only "ously" and "ly" overlap, and both give an adverb. The order starts to matter when a suffix
// is added that ends in one of another class.
constexpr Suffix kSuffixes[] = {
    {"ously", Class::Adverb}, {"ly", Class::Adverb},
    {"tion", Class::Noun}, {"sion", Class::Noun}, {"ness", Class::Noun}, {"ment", Class::Noun}, {"ity", Class::Noun},
    {"ship", Class::Noun}, {"hood", Class::Noun}, {"ism", Class::Noun}, {"ist", Class::Noun}, {"ance", Class::Noun},
    {"ence", Class::Noun}, {"dom", Class::Noun},
    {"ous", Class::Adjective}, {"ful", Class::Adjective}, {"less", Class::Adjective}, {"able", Class::Adjective},
    {"ible", Class::Adjective}, {"ive", Class::Adjective}, {"ical", Class::Adjective}, {"ish", Class::Adjective},
    {"ic", Class::Adjective}, {"est", Class::Adjective},
    {"ize", Class::Verb}, {"ise", Class::Verb}, {"ify", Class::Verb}, {"ate", Class::Verb}, {"ing", Class::Verb},
    {"ed", Class::Verb},
};

struct Word {
    // The end is the unit just after the last letter. These count UTF-16 units, while the text
    // itself is walked in UTF-8 bytes.
    std::uint32_t start = 0, end = 0;  // UTF-16
    // In UTF-8, with a curly apostrophe made straight, so it can be looked up in the lexicon.
    std::string lower;
    bool latin = true;
    bool capital = false;
    /// First word of the text or after a sentence's end.
    bool opens = false;
};

// Marks count so that a letter followed by a combining accent stays in one word. Digits and
// hyphens don't: "well-known" is two words.
bool wordChar(gunichar c) { return g_unichar_isalpha(c) || g_unichar_ismark(c); }
bool apostrophe(gunichar c) { return c == '\'' || c == 0x2019; }

std::vector<Word> words(const std::string& text) {
    std::vector<Word> out;
    std::uint32_t unit = 0;
    const char* p = text.c_str();
    const char* end = p + text.size();
    Word current;
    bool in = false;
    bool opens = true;
    // Closes the open word, if there is one, at the current unit. It must run before the unit
    // moves past the separator, or the end would take that in. The fresh Word resets the flags for
    // the next one.
    const auto finish = [&] {
        if (!in) return;
        current.end = unit;
        out.push_back(std::move(current));
        current = Word{};
        in = false;
    };
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        // Broken or cut-off UTF-8 ends the scan. The words found so far are kept, including one
        // still open, which the last `finish` closes.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) break;
        const char* next = g_utf8_next_char(p);
        // A character above U+FFFF takes two UTF-16 units: after an emoji and a space, a word
        // starts at 3.
        const std::uint32_t width = c > 0xFFFF ? 2 : 1;
        // An apostrophe inside a word ("don't") belongs to it; others end the word.
        const bool inner = in && apostrophe(c) && next < end && wordChar(g_utf8_get_char(next));
        if (wordChar(c) || inner) {
            if (!in) {
                in = true;
                current.start = unit;
                current.capital = g_unichar_isupper(c);
                // The first word after a sentence's end uses up the mark. Spaces and quotes in
                // between leave it set, so a quoted sentence still opens.
                current.opens = opens;
                opens = false;
            }
            // One such character is enough to leave the whole word untagged. A curly apostrophe
            // counts as well, and the word ends up as one with a straight apostrophe does in
            // `classify`.
            if (c > 0x24F) current.latin = false;
            char buffer[8];
            const gunichar lowered = g_unichar_tolower(c);
            current.lower.append(buffer, g_unichar_to_utf8(apostrophe(lowered) ? '\'' : lowered, buffer));
        } else {
            finish();
            if (c == '.' || c == '!' || c == '?' || c == '\n') opens = true;
        }
        unit += width;
        p = next;
    }
    // A text that ends in a letter has no separator to close its last word.
    finish();
    return out;
}

// The length test comes first and also keeps the subtraction from wrapping when the word is
// shorter than the suffix. Lengths are in bytes, so an accented letter counts as two.
bool endsWith(std::string_view word, std::string_view end) {
    // The stem must be longer than two letters: "bed" is no past tense.
    return word.size() > end.size() + 2 && word.substr(word.size() - end.size()) == end;
}

// The first rule that fits decides, so their order is part of the result. A listed word keeps its
// class whatever stands before it.
Class classify(const Word& word, Class before) {
    const auto& table = lexicon();
    std::string_view w = word.lower;
    if (const auto found = table.find(w); found != table.end()) return found->second;
    // Contractions: "don't", "it's" carry no class of their own here.
    if (w.find('\'') != std::string_view::npos) return Class::Unknown;
    // After "to" or a modal comes a verb; after a determiner a noun unless a suffix says otherwise.
    if (before == Class::To || before == Class::Modal) return Class::Verb;
    // Suffixes come after the "to" rule and before the determiner rule: "to mention" is a verb
    // despite its "tion", and in "a joyful" the second word is an adjective, not a noun.
    for (const auto& suffix : kSuffixes)
        if (endsWith(w, suffix.end)) return suffix.cls;
    // An adjective carries the expectation on: in "the lazy zebra" the noun is still found after
    // "lazy".
    if (before == Class::Determiner || before == Class::Adjective) return Class::Noun;
    // After a subject, a word in -s is most often its verb ("the dog runs").
    if ((before == Class::Noun || before == Class::Pronoun) && endsWith(w, "s") && !endsWith(w, "ss")) return Class::Verb;
    // A capital inside a sentence marks a name.
    if (word.capital && !word.opens) return Class::Noun;
    return Class::Unknown;
}

// Null means that the class gets no tag; the caller must check for it.
const char* kindOf(Class c) {
    switch (c) {
    case Class::Noun: return kNoun;
    case Class::Verb: return kVerb;
    case Class::Adjective: return kAdjective;
    case Class::Adverb: return kAdverb;
    case Class::Conjunction: return kConjunction;
    default: return nullptr;
    }
}

std::vector<Tag> tagText(const std::string& text) {
    std::vector<Tag> out;
    Class before = Class::Unknown;
    for (const auto& word : words(text)) {
        // A word that opens a sentence gets no context, so the last word before the full stop
        // can't affect it. A word outside the Latin range is Unknown and so gives none to the next
        // word either.
        const Class cls = word.latin ? classify(word, word.opens ? Class::Unknown : before) : Class::Unknown;
        // "The zebra runs" gives two tags: "The" has no kind but makes "zebra" a noun at 4 to 9,
        // and that noun makes "runs" a verb at 10 to 14.
        if (const char* kind = kindOf(cls)) out.push_back({word.start, word.end, kind});
        // Set even when no tag was added, since determiners and modals do their work only through
        // this.
        before = cls;
    }
    return out;
}

}  // namespace

// The result has one list per text in the same order, empty where nothing was tagged. Positions
// and context start anew with each text.
std::vector<std::vector<Tag>> tags(const std::vector<std::string>& texts) {
    std::vector<std::vector<Tag>> out;
    out.reserve(texts.size());
    for (const auto& text : texts) out.push_back(tagText(text));
    return out;
}

}  // namespace tovra::PartsOfSpeech

// The language of a run: which one the flag, GLIM2_LANG and the locale
// choose, in glim2 and glim2-undo; the catalog's lookups and plural nouns;
// and the views in English with every field in the column of its Russian.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "base/cp866.h"
#include "disk/undo_replay.h"
#include "editor/command_line.h"
#include "lang/catalog.h"
#include "lang/language.h"
#include "lang/language_choice.h"
#include "support/fs_images.h"
#include "support/sample_disk.h"
#include "support/view_screen.h"

namespace glim2::test {
namespace {

constexpr Language kRu = Language::kRussian;
constexpr Language kEn = Language::kEnglish;

// The language a test sets, put back at its end: the others expect Russian.
struct LanguageFor {
  explicit LanguageFor(Language language) { SetLanguage(language); }
  // This sets Russian and not the language found before, so two of these must not be nested: the
  // end of the inner one would also end the outer one's language.
  ~LanguageFor() { SetLanguage(Language::kRussian); }
};

// The environment is a map handed over through a lookup function, so the cases neither read nor
// change the variables of the test process.
TEST(LanguageChoice, TheFlagThenGlim2LangThenTheMessageLocale) {
  using Environment = std::map<std::string, std::string>;
  struct Case {
    std::optional<Language> flag;
    Environment environment;
    Language chosen;
  };
  // With nothing set, or with a C or POSIX locale, the choice is Russian; a locale of another
  // language than Russian gives English, as de_DE does. C counts as a value: with LC_ALL=C the
  // LC_MESSAGES=en_US.UTF-8 behind it is not consulted, and the result is Russian.
  const Case cases[] = {
      {std::nullopt, {}, kRu},
      {kEn, {}, kEn},
      {kRu, {{"GLIM2_LANG", "en"}, {"LANG", "en_US.UTF-8"}}, kRu},
      {kEn, {{"GLIM2_LANG", "ru"}, {"LANG", "ru_RU.UTF-8"}}, kEn},
      {std::nullopt, {{"GLIM2_LANG", "en"}, {"LC_ALL", "ru_RU.UTF-8"}}, kEn},
      {std::nullopt, {{"GLIM2_LANG", "ru"}, {"LANG", "de_DE.UTF-8"}}, kRu},
      // A GLIM2_LANG that names no language leaves the choice to the locale.
      {std::nullopt, {{"GLIM2_LANG", "fr"}, {"LANG", "de_DE.UTF-8"}}, kEn},
      {std::nullopt, {{"LANG", "en_US.UTF-8"}}, kEn},
      // A locale that is not installed still names its language.
      {std::nullopt, {{"LANG", "de_DE.UTF-8"}}, kEn},
      {std::nullopt, {{"LANG", "ru_RU.UTF-8"}}, kRu},
      {std::nullopt, {{"LANG", "ru_UA"}}, kRu},
      {std::nullopt, {{"LANG", "C"}}, kRu},
      {std::nullopt, {{"LANG", "POSIX"}}, kRu},
      {std::nullopt, {{"LANG", "C.UTF-8"}}, kRu},
      {std::nullopt, {{"LANG", "C.utf8"}}, kRu},
      // The first non-empty of LANGUAGE's first entry, LC_ALL, LC_MESSAGES, LANG.
      {std::nullopt, {{"LANGUAGE", "en_GB:ru"}, {"LC_ALL", "ru_RU.UTF-8"}}, kEn},
      {std::nullopt, {{"LANGUAGE", "ru:en"}, {"LC_ALL", "en_US.UTF-8"}}, kRu},
      {std::nullopt, {{"LANGUAGE", ""}, {"LC_ALL", "en_US.UTF-8"}, {"LANG", "ru_RU.UTF-8"}}, kEn},
      {std::nullopt, {{"LC_ALL", "C"}, {"LC_MESSAGES", "en_US.UTF-8"}}, kRu},
      {std::nullopt, {{"LC_MESSAGES", "en_US.UTF-8"}, {"LANG", "ru_RU.UTF-8"}}, kEn},
      {std::nullopt, {{"LC_MESSAGES", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}}, kRu},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const auto& [name, value] : c.environment) trace += name + "=" + value + " ";
    SCOPED_TRACE(trace + (c.flag ? (*c.flag == kEn ? "--lang en" : "--lang ru") : ""));
    // Answers as getenv does, with null for a name that is not set. The pointer leads into the
    // case's own map, which outlives the call.
    auto lookup = [&](const char* name) -> const char* {
      auto at = c.environment.find(name);
      return at == c.environment.end() ? nullptr : at->second.c_str();
    };
    EXPECT_EQ(ChooseLanguage(c.flag, lookup), c.chosen);
  }
}

TEST(LanguageChoice, TheOptionAnywhereBeforeTheEndOfOptions) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<Language> named;
  };
  // A value that names no language does not end the search, so in "--lang fr --lang en" the second
  // option counts. Only the exact name matches, which leaves --language out, and arguments of
  // other options are passed over.
  const Case cases[] = {
      {{"--lang", "en", "disk.img"}, kEn},
      {{"-r", "disk.img", "--lang=ru"}, kRu},
      {{"--lang", "fr", "--lang", "en"}, kEn},
      {{"--", "--lang", "en"}, std::nullopt},
      {{"--lang"}, std::nullopt},
      {{"--language", "en"}, std::nullopt},
      {{"--format", "raw", "disk.img"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageOptionOf(c.arguments), c.named) << testing::PrintToString(c.arguments);
}

TEST(LanguageChoice, AValueThatNamesNoLanguageIsAnUnknownOption) {
  struct Case {
    std::vector<std::string> arguments;
    CommandAction action;
    std::string refused;
  };
  // The refused text includes the value: two arguments are joined by a space, and the = form stays
  // as typed. Values are case-sensitive, so EN is refused.
  const Case cases[] = {
      {{"--lang", "en", "disk.img"}, CommandAction::kRun, ""},
      {{"disk.img", "--lang=ru"}, CommandAction::kRun, ""},
      {{"--lang", "fr", "disk.img"}, CommandAction::kUnknownOption, "--lang fr"},
      {{"--lang=EN"}, CommandAction::kUnknownOption, "--lang=EN"},
      {{"--lang"}, CommandAction::kUnknownOption, "--lang"},
  };
  for (const Case& c : cases) {
    CommandLine line = ParseCommandLine(c.arguments, [](const std::string&) { return true; });
    EXPECT_EQ(line.action, c.action) << testing::PrintToString(c.arguments);
    EXPECT_EQ(line.unknownOption, c.refused);
    // Both accepted cases name disk.img, once after and once before the option, which shows that
    // the language's value is not mistaken for the path.
    if (c.action == CommandAction::kRun) {
      EXPECT_EQ(line.path, "disk.img");
    }
  }
}

struct BinaryRun {
  // Stays -1 when the command does not exit normally, which no case expects, so such a run fails
  // its check.
  int exitCode = -1;
  std::string out, errors;
};

// A file that cannot be opened gives an empty text and no error.
std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A binary with nothing of the test's own environment that chooses a language.
BinaryRun RunBinary(const char* binary, const std::string& environment, const std::string& arguments) {
  // Each run writes to the same two files, and the shell empties them first, so the texts are read
  // back before the next run.
  const std::string out = TestFolder() + "/language.out", errors = TestFolder() + "/language.err";
  // env removes the variables first and then applies the assignments, so those of the case hold.
  // The environment and the arguments are left unquoted for the shell to split into words; the
  // binary and the output paths are quoted. With input from /dev/null a program that asks for
  // something meets the end of the file.
  const std::string command = "env -u GLIM2_LANG -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG " + environment + " '" +
                              binary + "' " + arguments + " </dev/null >'" + out + "' 2>'" + errors + "'";
  // The result is a wait status and not the exit code itself, hence the macros below.
  const int status = std::system(command.c_str());
  BinaryRun run;
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.out = FileText(out);
  run.errors = FileText(errors);
  return run;
}

// Each binary reads its own language as the table above says; an unknown
// value of --lang is refused as an unknown option, in the language chosen.
TEST(LanguageBinary, Glim2AndGlim2UndoChooseAndRefuseAlike) {
  struct Case {
    const char* binary;
    std::string environment, arguments;
    int exitCode;
    std::string said;  // in the standard output, or else in the standard error
  };
  const std::string english = "Usage: glim2 <device_number>", russian = "Вызов: glim2 <номер_устройства>";
  const std::string undoEnglish = "Usage: glim2-undo", undoRussian = "Вызов: glim2-undo";
  // Each row looks for one piece of text, so a run with two things to check takes two rows. The
  // binaries word a refusal differently: glim2 keeps that line in English even above the Russian
  // usage and names the value too, while glim2-undo translates it and, for a value given as a
  // separate argument, names only --lang.
  const Case cases[] = {
      {GLIM2_BINARY, "", "--help", 0, russian},
      {GLIM2_BINARY, "", "--lang en --help", 0, english},
      {GLIM2_BINARY, "GLIM2_LANG=en", "--help --lang=ru", 0, russian},
      {GLIM2_BINARY, "GLIM2_LANG=en LANG=ru_RU.UTF-8", "--help", 0, english},
      {GLIM2_BINARY, "LANG=de_DE.UTF-8", "--help", 0, english},
      {GLIM2_BINARY, "LANG=C", "--help", 0, russian},
      {GLIM2_BINARY, "LC_ALL=POSIX LANG=en_US.UTF-8", "--help", 0, russian},
      {GLIM2_BINARY, "LANGUAGE=en_US:ru LC_ALL=C.UTF-8", "--help", 0, english},
      {GLIM2_BINARY, "", "--lang fr", 2, "glim2: unknown option --lang fr\n"},
      {GLIM2_BINARY, "", "--lang fr", 2, russian},
      {GLIM2_BINARY, "LANG=en_US.UTF-8", "--lang=xx", 2, "glim2: unknown option --lang=xx\n"},
      {GLIM2_BINARY, "LANG=en_US.UTF-8", "--lang=xx", 2, english},
      {GLIM2_UNDO_BINARY, "", "", 2, undoRussian},
      {GLIM2_UNDO_BINARY, "", "--lang en", 2, undoEnglish},
      {GLIM2_UNDO_BINARY, "GLIM2_LANG=en", "--lang ru", 2, undoRussian},
      {GLIM2_UNDO_BINARY, "LANG=de_DE.UTF-8", "", 2, undoEnglish},
      {GLIM2_UNDO_BINARY, "LC_MESSAGES=C LANG=en_US.UTF-8", "", 2, undoRussian},
      {GLIM2_UNDO_BINARY, "", "--lang fr x.undo", 2, "glim2-undo: неизвестный ключ --lang\n" + undoRussian},
      {GLIM2_UNDO_BINARY, "GLIM2_LANG=en", "--lang=xx x.undo", 2,
       "glim2-undo: unknown option --lang=xx\n" + undoEnglish},
      {GLIM2_UNDO_BINARY, "LANG=en_US.UTF-8", "-q x.undo", 2, "glim2-undo: unknown option -q\n" + undoEnglish},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.binary) + " " + c.environment + " " + c.arguments);
    BinaryRun run = RunBinary(c.binary, c.environment, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // Standard error is looked at only when standard output is empty, so any output there hides
    // the error text from the check.
    const std::string& said = run.out.empty() ? run.errors : run.out;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
}

TEST(Catalog, EnglishOnlyForTheProgramsOwnTexts) {
  // Runs before the switch below and counts on Russian being set, which holds because LanguageFor
  // puts it back after each use.
  EXPECT_EQ("Сектор: "_dos, Cp866FromUtf8("Сектор: "));
  // Lasts to the end of the test. The same literal must now give another text, so the language is
  // looked up at each use and not once at the start.
  LanguageFor english(kEn);
  EXPECT_EQ("Сектор: "_dos, "Sector: ");
  EXPECT_EQ(Tr("Отменить запись? [N]: \a"), "Cancel writing? [N]: \a");
  // What is in no catalog, and what comes from a drive or a file, stays.
  EXPECT_EQ(Tr("Нет такого текста"), "Нет такого текста");
  // The plain conversion does not translate, even with English set: these are the code page 866
  // bytes of the Russian word.
  EXPECT_EQ(Cp866FromUtf8("Сектор: "), "\x91\xA5\xAA\xE2\xAE\xE0: ");
}

// Russian takes the first form for numbers ending in 1 but not 11, the second for those ending in
// 2 to 4 but not 12 to 14, and the third for the rest: 21 takes the first, 1024 the second, 111
// the third. English has its singular for 1 alone, so 21 is "bytes".
TEST(Catalog, PluralNouns) {
  struct Case {
    std::uint64_t count;
    const char* russian;
    const char* english;
  };
  const Case cases[] = {{0, "байт", "bytes"},     {1, "байт", "byte"},       {2, "байта", "bytes"},
                        {4, "байта", "bytes"},    {5, "байт", "bytes"},      {11, "байт", "bytes"},
                        {12, "байт", "bytes"},    {14, "байт", "bytes"},     {21, "байт", "bytes"},
                        {22, "байта", "bytes"},   {101, "байт", "bytes"},    {111, "байт", "bytes"},
                        {1024, "байта", "bytes"}, {1000001, "байт", "bytes"}};
  for (const Case& c : cases) {
    EXPECT_EQ(TrPlural(c.count, "байт", "байта", "байт"), c.russian) << c.count;
    // The first and third forms of "байт" are spelled alike, so the table cannot tell them apart;
    // this noun has three different forms. The expected one is worked out from the count: 101
    // gives "сектор", while 111 ends in 11 and falls through to "секторов".
    EXPECT_EQ(TrPlural(c.count, "сектор", "сектора", "секторов"), c.count % 10 == 1 && c.count % 100 != 11 ? "сектор"
                                                                  : std::string(c.russian) == "байта" ? "сектора"
                                                                                                      : "секторов")
        << c.count;
    // Ends with the loop body, so the next case's Russian checks run in Russian again.
    LanguageFor english(kEn);
    EXPECT_EQ(TrPlural(c.count, "байт", "байта", "байт"), c.english) << c.count;
  }
}

// The screen a key script leaves on the sample disk, in a language.
ScreenModel ViewIn(Language language, const std::string& image, std::int64_t sector,
                   std::initializer_list<KeyCode> keys) {
  // Declared before the harness and so destroyed after it: the language holds from the harness's
  // construction through its destruction.
  LanguageFor chosen(language);
  Harness h;
  LoadImage(h, image);
  h.StartUp();
  // F5 and a number go to the sector. The case's keys follow, so they act on the sector chosen
  // here.
  h.console.Press(kF5).Line(std::to_string(sector));
  for (KeyCode key : keys) h.console.Press(key);
  RunKeys(h, {});
  return LastScreen(h);
}

bool HasCyrillic(const std::string& utf8) {
  // D0 and D1 are the UTF-8 lead bytes of the Russian letters, and they cannot occur inside
  // another character, so box drawing does not match. Writing i + 1 < size() keeps an empty string
  // from wrapping around below zero.
  for (std::size_t i = 0; i + 1 < utf8.size(); ++i)
    if (utf8[i] == '\xD0' || utf8[i] == '\xD1') return true;
  return false;
}

// Every field stays in the column of its Russian: each ": " after a label
// stands where the Russian one does, the rules are as wide, and nothing of
// the view's own texts is left in Russian.
TEST(LanguageViews, EnglishFieldsStandInTheColumnsOfTheRussianOnes) {
  GLIM2_NEED_SAMPLE_DISK(sample);
  // The sample disk must hold partitions of both names, because the results of Find are used at
  // once.
  const std::int64_t fat16 = sample.Find("fat16")->start, ntfs = sample.Find("ntfs")->start;
  struct Case {
    const char* view;
    std::int64_t sector;
    std::initializer_list<KeyCode> keys;
  };
  const Case cases[] = {
      {"MBR", 0, {kF9, '1'}},
      {"FAT16 boot sector", fat16, {kF9, '2'}},
      {"FAT", fat16 + 1, {kF9, '3'}},
      {"NTFS boot sector", ntfs, {kF9, '2'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    const ScreenModel russian = ViewIn(kRu, sample.path, c.sector, c.keys);
    const ScreenModel english = ViewIn(kEn, sample.path, c.sector, c.keys);
    for (int row = 2; row <= 23; ++row) {
      // Row gives one byte per column, so a position in the string is a column. In RowUtf8 a
      // Cyrillic letter takes two bytes and would shift the positions, so that form serves only
      // for messages and the search for Cyrillic.
      const std::string ru = russian.Row(row), en = english.Row(row);
      SCOPED_TRACE(english.RowUtf8(row));
      EXPECT_FALSE(HasCyrillic(english.RowUtf8(row)));
      // The search goes on one byte after each match, so a row with several fields has each of
      // them checked. A ": " that only the English row has is not looked at.
      for (std::size_t at = ru.find(": "); at != std::string::npos; at = ru.find(": ", at + 1))
        EXPECT_EQ(en.substr(at, 2), ": ") << "column " << at + 1 << " of " << russian.RowUtf8(row);
      // Three line characters in a row mark a rule. Its width is compared by the last column that
      // is not blank, which also covers text standing in the rule.
      if (ru.find("\xC4\xC4\xC4") != std::string::npos) {
        EXPECT_EQ(en.find_last_not_of(' '), ru.find_last_not_of(' ')) << "a rule as wide as the Russian";
      }
    }
  }
}

}  // namespace
}  // namespace glim2::test

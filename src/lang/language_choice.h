// Which language a run speaks: --lang, then GLIM2_LANG, then the message
// locale. Russian unless one of them names another language; "C", "POSIX"
// and no locale at all mean Russian. No installed locale is needed: the
// names are read, never loaded.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lang/language.h"

namespace glim2 {

// A name the environment gives its value for, or null.
using LanguageEnvironment = std::function<const char*(const char*)>;

// "en" or "ru", the values --lang and GLIM2_LANG take; nothing for any other.
std::optional<Language> LanguageNamed(std::string_view name);

// The language of a message locale name ("ru_RU.UTF-8", "de_DE", "C.UTF-8").
Language LocaleLanguage(std::string_view locale);

// The language a --lang option names among a program's arguments ("--lang
// en", "--lang=ru"; none after "--"): the first such option that names one.
// An option that names none is the parser's to refuse.
std::optional<Language> LanguageOptionOf(const std::vector<std::string>& arguments);

// The value of a --lang option at arguments[at], moving at past a value in
// the next argument; nothing when arguments[at] is no --lang option. The
// value is empty when none was given.
std::optional<std::string> TakeLanguageOption(const std::vector<std::string>& arguments, std::size_t& at);

// The choice: the --lang value when one was given, then GLIM2_LANG when it
// names a language, then the first non-empty of LANGUAGE's first entry,
// LC_ALL, LC_MESSAGES and LANG.
Language ChooseLanguage(std::optional<Language> option, const LanguageEnvironment& environment);

}  // namespace glim2

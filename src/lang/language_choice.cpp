#include "lang/language_choice.h"

namespace glim2 {

std::optional<Language> LanguageNamed(std::string_view name) {
  if (name == "en") return Language::kEnglish;
  if (name == "ru") return Language::kRussian;
  return std::nullopt;
}

Language LocaleLanguage(std::string_view locale) {
  if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.") || locale.starts_with("ru"))
    return Language::kRussian;
  return Language::kEnglish;
}

std::optional<std::string> TakeLanguageOption(const std::vector<std::string>& arguments, std::size_t& at) {
  constexpr std::string_view kOption = "--lang", kOptionIs = "--lang=";
  const std::string& argument = arguments[at];
  if (argument.starts_with(kOptionIs)) return argument.substr(kOptionIs.size());
  if (argument != kOption) return std::nullopt;
  return at + 1 < arguments.size() ? arguments[++at] : std::string();
}

std::optional<Language> LanguageOptionOf(const std::vector<std::string>& arguments) {
  for (std::size_t at = 0; at < arguments.size() && arguments[at] != "--"; ++at)
    if (std::optional<std::string> value = TakeLanguageOption(arguments, at))
      if (std::optional<Language> named = LanguageNamed(*value)) return named;
  return std::nullopt;
}

Language ChooseLanguage(std::optional<Language> option, const LanguageEnvironment& environment) {
  if (option) return *option;
  auto value = [&](const char* name) -> std::string_view {
    const char* text = environment(name);
    return text ? text : "";
  };
  if (std::optional<Language> named = LanguageNamed(value("GLIM2_LANG"))) return *named;
  std::string_view first = value("LANGUAGE");
  first = first.substr(0, first.find(':'));
  for (std::string_view locale : {first, value("LC_ALL"), value("LC_MESSAGES"), value("LANG")})
    if (!locale.empty()) return LocaleLanguage(locale);
  return Language::kRussian;
}

}  // namespace glim2

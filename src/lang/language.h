// The language of the program's texts. Russian is the language the code is
// written in; English comes from the catalog compiled in from po/en.po.
#pragma once

namespace glim2 {

enum class Language { kRussian, kEnglish };

// One setting for the whole process, as a locale is: the texts are asked for
// from operators and free functions that no session reaches. main sets it
// once, before the first text; a test may switch it and back.
Language CurrentLanguage();
void SetLanguage(Language language);

}  // namespace glim2

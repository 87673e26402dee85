#include "lang/language.h"

#include <atomic>

namespace glim2 {
namespace {

std::atomic<Language> current{Language::kRussian};

}  // namespace

Language CurrentLanguage() { return current.load(std::memory_order_relaxed); }

void SetLanguage(Language language) { current.store(language, std::memory_order_relaxed); }

}  // namespace glim2

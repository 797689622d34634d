#pragma once
// Interface language and translation. French is the source language of every text; English comes
// from the embedded table locales/en.json, built on the first English lookup.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

namespace tiravelon {

/// The interface language; French is the default.
enum class Lang : uint8_t { fr, en };

/// The language a locale tag decides ("fr_FR.UTF-8" → French, "de" → English), or nothing
/// ("", "C", "POSIX").
std::optional<Lang> lang_from_tag(std::string_view tag);
/// Whether `tag`, white space around it aside, has the form of a language or locale tag: a
/// primary subtag of 1 to 8 ASCII letters, then any number of subtags of 1 to 8 ASCII letters
/// or digits, each after "-", "_" or "." ("en", "fr-CA", "en_GB.UTF-8", "C"; not "", "[[[[").
bool is_lang_tag(std::string_view tag);
/// The language chosen by TIRAVELON_LANG, LC_ALL, LC_MESSAGES and LANG, in that order, or nothing.
std::optional<Lang> from_env();
/// Makes `l` the current language of the process (lock-free; any thread).
void set_lang(Lang l);
/// The current language of the process.
Lang lang();

/// Whether the plural form applies to `n` in the current language.
bool plural(uint64_t n);
/// "{n} {noun}": `n` in decimal, a space and the translation of `one` or `many`, chosen by
/// `plural` (French: `one` for 0 and 1; English: `one` for 1 only).
std::string labelled(uint64_t n, std::string_view one, std::string_view many);
/// "{n} {noun}" for a text that stays French in every language: `one` for 0 and 1, untranslated.
std::string labelled_fr(uint64_t n, std::string_view one, std::string_view many);
/// The form for `n` of a "singular|plural" text: the whole text translated, then the part before
/// or after its '|' chosen by `plural`. For a French noun whose two forms are one word
/// ("parcours|parcours") while its English ones differ.
std::string_view plural_form(uint64_t n, std::string_view forms);

/// The English text of `text` when the language is English and the table has it; else `text`.
std::string_view tr(std::string_view text);
/// `tr` as an owned string.
std::string tr_text(std::string_view text);
/// Translates `tmpl`, then fills its "{}" holes left to right with `args` (extra args are ignored,
/// missing ones leave "{}" visible).
std::string trf_list(std::string_view tmpl, std::span<const std::string> args);
/// Translates a finished French `message` made from one of `templates` (tried in order).
std::string tr_composed(std::string_view message, std::span<const std::string_view> templates);

namespace i18n_detail {
/// The fatal message a table text would stop the program with (it begins with "locales/en.json"),
/// or nothing when the text reads as a JSON object of texts.
std::optional<std::string> table_error(std::string_view json);
/// Whether the English table has been built in this process.
bool table_built();

template <class T>
std::string display(const T& v) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(v));
  } else {
    return fmt::to_string(v);
  }
}
}  // namespace i18n_detail

/// `trf_list` with each argument's display text (a text unchanged, an integer in decimal).
template <class... Args>
std::string trf(std::string_view tmpl, const Args&... args) {
  std::vector<std::string> list;
  list.reserve(sizeof...(Args));
  (list.push_back(i18n_detail::display(args)), ...);
  return trf_list(tmpl, list);
}

}  // namespace tiravelon

import { resolveLanguage } from "../../i18n/translations";
import type { AppLanguage } from "../../types";

/** The release date in the medium style of the language's locale; a text that is no date stays as it is. */
export function formatReleaseDate(date: string | null | undefined, language: AppLanguage | string): string | null {
  if (date === null || date === undefined) return null;
  const parsed = new Date(date);
  if (Number.isNaN(parsed.getTime())) return date;
  const locale = resolveLanguage(language) === "zh" ? "zh-CN" : "en-US";
  return new Intl.DateTimeFormat(locale, { dateStyle: "medium" }).format(parsed);
}

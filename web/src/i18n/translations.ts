import type { AppLanguage } from "../types";
import { en, type Texts } from "./en";
import { zh } from "./zh";

export type { Texts };
export type ResolvedLanguage = "zh" | "en";

export const translations: Record<ResolvedLanguage, Texts> = { en, zh };

/** The browser's preferred languages, most preferred first; empty without a browser. */
function preferredLanguages(): readonly string[] {
  if (typeof navigator === "undefined") return [];
  if (navigator.languages && navigator.languages.length > 0) return navigator.languages;
  return navigator.language ? [navigator.language] : [];
}

/** `zh` or `en`: `system` (and anything unknown) follows the first preferred language, asked anew on every call. */
export function resolveLanguage(setting: AppLanguage | string): ResolvedLanguage {
  if (setting === "zh" || setting === "en") return setting;
  const first = (preferredLanguages()[0] ?? "").toLowerCase();
  return first.startsWith("zh") ? "zh" : "en";
}

export function textsFor(setting: AppLanguage | string): Texts {
  return translations[resolveLanguage(setting)];
}

export function petNames(setting: AppLanguage | string): Texts["petNames"] {
  return textsFor(setting).petNames;
}

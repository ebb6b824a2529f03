import { currentWindowLabel } from "./lib/window";

export const WINDOW_KINDS = ["popover", "pet", "notch", "settings", "activity", "update"] as const;
export type WindowKind = (typeof WINDOW_KINDS)[number];

/** The query key `window` when given; else the label of this web-view window; outside the application `main`. */
export function windowKindFor(search: string): string {
  const fromQuery = new URLSearchParams(search).get("window");
  if (fromQuery) return fromQuery;
  try {
    return currentWindowLabel();
  } catch {
    return "main";
  }
}

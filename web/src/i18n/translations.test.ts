import { en } from "./en";
import { petNames, resolveLanguage, textsFor, translations } from "./translations";
import { zh } from "./zh";

function preferLanguages(languages: string[], language = languages[0] ?? "") {
  vi.spyOn(navigator, "languages", "get").mockReturnValue(languages);
  vi.spyOn(navigator, "language", "get").mockReturnValue(language);
}

describe("resolveLanguage", () => {
  it.each<[string, string[], string, string]>([
    ["zh", ["en-US"], "en-US", "zh"],
    ["en", ["zh-CN"], "zh-CN", "en"],
    ["system", ["zh-Hant-TW", "en"], "zh-Hant-TW", "zh"],
    ["system", ["ZH-cn"], "ZH-cn", "zh"],
    ["system", ["en-US", "zh-CN"], "en-US", "en"],
    ["system", [], "zh-CN", "zh"],
    ["system", [], "", "en"],
    ["klingon", ["zh-CN"], "zh-CN", "zh"],
  ])("%s with %j (single %j) gives %s", (setting, languages, single, resolved) => {
    preferLanguages(languages, single);
    expect(resolveLanguage(setting)).toBe(resolved);
  });

  it("asks the browser again on every call", () => {
    preferLanguages(["en-US"]);
    expect(textsFor("system")).toBe(translations.en);
    preferLanguages(["zh-CN"]);
    expect(textsFor("system")).toBe(translations.zh);
  });
});

describe("translations", () => {
  it("no text in either language names a macOS thing", () => {
    const all = (value: unknown): string[] =>
      typeof value === "string"
        ? [value]
        : typeof value === "function"
          ? [String(value("X", "Y"))]
          : typeof value === "object" && value !== null
            ? Object.values(value).flatMap(all)
            : [];
    for (const texts of [en, zh]) {
      expect(all(texts).filter((text) => /\bMac\b|macOS|Dock|System Settings|System Preferences|系统设置/.test(text))).toEqual([]);
    }
  });

  it("both tables have the same 128 keys, each of the same kind", () => {
    const keys = Object.keys(en);
    expect(keys).toHaveLength(128);
    expect(Object.keys(zh).sort()).toEqual([...keys].sort());
    for (const key of keys) expect(typeof zh[key as keyof typeof zh]).toBe(typeof en[key as keyof typeof en]);
    expect(keys.filter((key) => typeof en[key as keyof typeof en] === "function")).toHaveLength(15);
  });

  it.each([
    [en.campPhaseNote(en.ready, 3), "READY · SESSION 03"],
    [zh.campPhaseNote(zh.ready, 3), "就绪 · 第 3 次"],
    [en.campPhaseNote(en.shortBreak, 112), "SHORT BREAK · SESSION 112"],
    [en.campPhaseNote(en.ready, 0), "READY · SESSION 00"],
    [zh.campPhaseNote(zh.ready, 0), "就绪 · 第 0 次"],
    [en.buddyCamp(en.petNames.fox), "FOX CUB CAMP"],
    [zh.buddyCamp(zh.petNames.fox), "小狐狸营地"],
    [en.buddyPreview("Bunny"), "Bunny companion preview"],
    [zh.buddyPreview("小兔"), "小兔预览"],
    [en.previewModeAndPhase("NOTCH", "Ready"), "NOTCH · READY"],
    [zh.previewModeAndPhase("刘海屏", "就绪"), "刘海屏 · 就绪"],
    [en.previewTheme("Tomato Patch"), "THEME / TOMATO PATCH"],
    [zh.previewTheme("Tomato Patch"), "主题 / Tomato Patch"],
    [en.focusWorkAndRest(25, 5), "25M WORK · 5M REST"],
    [zh.focusWorkAndRest(25, 5), "25 分钟专注 · 5 分钟休息"],
    [en.focusLongBreakEvery(4), "LONG BREAK / EVERY 4"],
    [zh.focusLongBreakEvery(4), "每 4 次长休息"],
    [en.appVersion("0.3.3"), "VERSION 0.3.3"],
    [zh.appVersion("0.3.3"), "版本 0.3.3"],
    [en.updateAvailable("0.4.0"), "Version 0.4.0 is available"],
    [zh.updateAvailable("0.4.0"), "发现新版本 0.4.0"],
    [en.updateAvailableTitle("0.4.0"), "Tindrel 0.4.0 is ready"],
    [zh.updateAvailableTitle("0.4.0"), "Tindrel 0.4.0 已准备好"],
    [
      en.updateAvailableDescription("0.3.3", "0.4.0"),
      "Update from 0.3.3 to 0.4.0. The signed package will be verified before installation.",
    ],
    [zh.updateAvailableDescription("0.3.3", "0.4.0"), "将从 0.3.3 更新到 0.4.0。安装前会验证签名包。"],
    [en.releaseDate("Jan 5, 2026"), "RELEASED Jan 5, 2026"],
    [zh.releaseDate("2026年1月5日"), "发布日期 2026年1月5日"],
    [en.campCheckpoint(3, 4), "CHECKPOINT 3 / 4"],
    [zh.campCheckpoint(3, 4), "检查点 3 / 4"],
    [en.campFocusMessage(75), "75% · Keep your current rhythm; your companion is with you."],
    [zh.campFocusMessage(75), "75% · 保持当前节奏，专注伙伴与你同行。"],
  ])("%s", (text, expected) => {
    expect(text).toBe(expected);
  });

  it("keeps the typographic characters", () => {
    expect(en.updateUpToDate).toBe("You\u2019re up to date");
    expect(en.releaseNotes).toBe("WHAT\u2019S NEW");
    expect(en.campStatus).toBe("Today\u2019s focus status");
    expect(en.checkingForUpdates).toBe("CHECKING...");
    expect(zh.checkingForUpdates).toBe("检查中\u2026");
  });

  it("names every species in both languages", () => {
    expect(petNames("en")).toEqual({
      tomato: "Tiny Tomato",
      fox: "Fox Cub",
      kitten: "Kitten",
      rabbit: "Bunny",
      pupply: "Puppy Pal",
      pig: "Piglet",
    });
    expect(petNames("zh")).toEqual({ tomato: "番茄", fox: "小狐狸", kitten: "小猫", rabbit: "小兔", pupply: "小狗", pig: "小猪" });
  });
});

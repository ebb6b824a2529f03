import { errorText, isOutsideAppError, MAX_QUOTED_CHARACTERS, quotedText } from "./errors";

describe("isOutsideAppError", () => {
  it.each([
    [new Error("__TINDREL_IPC__ is missing: Tindrel's native bridge is not available in this page"), true],
    ["window.__TINDREL_IPC__ is undefined", true],
    [new TypeError("Cannot read properties of undefined (reading 'metadata')"), true],
    [new TypeError("Cannot read properties of undefined (reading 'invoke')"), true],
    ["Failed to read settings: permission denied", false],
    ["Command settings_get not found", false],
    [{ message: "Settings window is unavailable" }, false],
    [42, false],
  ])("%j -> %j", (error, outside) => {
    expect(isOutsideAppError(error)).toBe(outside);
  });
});

describe("errorText", () => {
  it.each([
    ["plain text", "plain text"],
    [new Error("from an Error"), "from an Error"],
    [{ message: "from an object" }, "from an object"],
    [null, "null"],
  ])("%j -> %j", (error, text) => {
    expect(errorText(error)).toBe(text);
  });
});

describe("quotedText", () => {
  it.each([
    ["short text stays", "no reply", 10, "no reply"],
    ["fits exactly", "abcde", 5, "abcde"],
    ["one too many", "abcdef", 5, "abcde…"],
    ["never splits a surrogate pair", "abcd\u{1F345}x", 5, "abcd…"],
    ["a pair that fits stays", "abc\u{1F345}x", 5, "abc\u{1F345}…"],
    ["escape sequences, bell and return", "\x1b]52;c;b3duZWQ=\x07\r\x1b[2Jok", 100, "?]52;c;b3duZWQ=???[2Jok"],
    ["C1 controls", "a\u009b31mb\u0085", 100, "a?31mb?"],
    ["bidirectional controls and separators", "a\u202eb\u2066c\u200fd\u061ce\u2028f\u2029g", 100, "a?b?c?d?e?f?g"],
    ["letters of right-to-left scripts stay", "\u05e9\u05dc\u05d5\u05dd \u0633\u0644\u0627\u0645", 100, "\u05e9\u05dc\u05d5\u05dd \u0633\u0644\u0627\u0645"],
  ])("%s", (_name, text, max, shown) => {
    expect(quotedText(text, max)).toBe(shown);
  });

  it("cuts a text of 200,000 characters to a few lines' worth", () => {
    const shown = quotedText("x".repeat(200_000));
    expect(shown).toBe(`${"x".repeat(MAX_QUOTED_CHARACTERS)}…`);
  });
});

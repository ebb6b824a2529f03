import { errorText, isOutsideAppError } from "./errors";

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

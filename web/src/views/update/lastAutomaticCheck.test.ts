import { formatReleaseDate } from "./formatReleaseDate";
import { LAST_AUTOMATIC_CHECK_KEY, readLastAutomaticCheckAt, writeLastAutomaticCheckAt } from "./lastAutomaticCheck";

describe("the last automatic check time", () => {
  it.each([
    [null, null],
    ["1700000000000", 1_700_000_000_000],
    ["0", 0],
    ["abc", null],
    ["", null],
    ["-5", null],
    ["Infinity", null],
  ])("stored %j reads as %j", (stored, read) => {
    if (stored !== null) localStorage.setItem(LAST_AUTOMATIC_CHECK_KEY, stored);
    expect(readLastAutomaticCheckAt()).toBe(read);
  });

  it("writes only finite times at or after the epoch", () => {
    writeLastAutomaticCheckAt(1234);
    writeLastAutomaticCheckAt(-1);
    writeLastAutomaticCheckAt(Number.NaN);
    expect(localStorage.getItem(LAST_AUTOMATIC_CHECK_KEY)).toBe("1234");
  });

  it("without reachable storage reads nothing and writes nothing", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(readLastAutomaticCheckAt()).toBeNull();
    expect(() => writeLastAutomaticCheckAt(5)).not.toThrow();
  });
});

describe("formatReleaseDate", () => {
  it.each([
    [null, "en", null],
    ["2026-11-20T09:00:00Z", "en", "Nov 20, 2026"],
    ["2026-11-20T09:00:00Z", "zh", "2026年11月20日"],
    ["next week", "en", "next week"],
  ])("%j in %s is %j", (date, language, text) => {
    expect(formatReleaseDate(date, language)).toBe(text);
  });
});

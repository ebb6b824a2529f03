import { activityCopy, badgeStatusText } from "./activityCopy";
import type { ActivityBadge } from "./activityModel";
import { dateDaysAgo, formatFocusDuration, localDateText } from "./focusFormat";

const en = activityCopy("en");
const zh = activityCopy("zh");

const hoursBadge = (current: number): ActivityBadge => ({
  id: "hours-25",
  icon: "25H",
  current,
  target: 25,
  unit: "hours",
  earned: current >= 25,
  progress: Math.min(1, current / 25),
});

it.each([
  [0, "0M"],
  [59, "0M"],
  [2700, "45M"],
  [3900, "1H 05M"],
  [45_000, "12H 30M"],
  [360_000, "100H 00M"],
])("formatFocusDuration(%d) is %s", (seconds, text) => {
  expect(formatFocusDuration(seconds)).toBe(text);
});

it("writes local dates with two-digit months and days, and steps back over month and year ends", () => {
  expect(localDateText(new Date(2024, 0, 5, 23, 59))).toBe("2024-01-05");
  expect(dateDaysAgo(0, new Date(2024, 0, 1, 0, 5))).toBe("2024-01-01");
  expect(dateDaysAgo(1, new Date(2024, 0, 1, 0, 5))).toBe("2023-12-31");
  expect(dateDaysAgo(83, new Date(2024, 2, 13))).toBe("2023-12-21");
});

describe("badge status", () => {
  it.each([
    [12.345, "12.3 / 25 HOURS", "12.3 / 25 小时"],
    [24, "24 / 25 HOURS", "24 / 25 小时"],
    [25, "ACHIEVED · 25 HOURS", "已达成 · 25 小时"],
  ])("%d hours", (current, english, chinese) => {
    expect(badgeStatusText(en, hoursBadge(current))).toBe(english);
    expect(badgeStatusText(zh, hoursBadge(current))).toBe(chinese);
  });
});

describe("templates", () => {
  it.each([
    [9, 0, "09:00 is your most common Focus start. This week matches last week.", "09:00 是你最常开始专注的时段。本周与上周时长相同。"],
    [14, 70, "14:00 is your most common Focus start. This week is 70 minutes ahead of last week.", "14:00 是你最常开始专注的时段。本周比上周多走了 70 分钟。"],
    [7, -5, "07:00 is your most common Focus start. This week is 5 minutes behind last week.", "07:00 是你最常开始专注的时段。本周比上周少走了 5 分钟。"],
  ])("buddy summary at %d with %d minutes", (hour, d, english, chinese) => {
    expect(en.buddySummary(hour, d)).toBe(english);
    expect(zh.buddySummary(hour, d)).toBe(chinese);
  });

  it.each([
    [null, "NO PRIOR-WEEK BASELINE", "上周暂无记录"],
    [0, "+0% · VS LAST WEEK", "+0% · 对比上周"],
    [33, "+33% · VS LAST WEEK", "+33% · 对比上周"],
    [-100, "-100% · VS LAST WEEK", "-100% · 对比上周"],
  ])("weekly change %s", (percent, english, chinese) => {
    expect(en.weeklyChange(percent)).toBe(english);
    expect(zh.weeklyChange(percent)).toBe(chinese);
  });

  it("lists tied start hours and writes the map tooltip with the trail phrase", () => {
    expect(en.mostStarts([9, 14])).toBe("09:00 / 14:00 · MOST STARTS");
    expect(zh.mostStarts([9])).toBe("09:00 · 最常开始");
    expect(en.mapTooltip("2024-03-13", 1, 0, 1)).toBe("2024-03-13 · First steps · 0 minutes · 1 Focus sessions");
    expect(zh.mapTooltip("2024-03-13", 4, 80, 3)).toBe("2024-03-13 · 长途远行 · 80 分钟 · 3 次 Focus");
    expect(en.daysProgress(13, 14)).toBe("13 / 14 DAYS");
  });

  it("names and describes badges by group", () => {
    expect([en.badgeName("count-500"), zh.badgeName("hours-100")]).toEqual(["Expedition Log", "百时营地"]);
    expect([en.badgeDescription("streak-7", 7), en.badgeDescription("count-10", 10), en.badgeDescription("hours-50", 50)]).toEqual([
      "Focus for 7 consecutive days",
      "Complete 10 Focus sessions",
      "Accumulate 50 Focus hours",
    ]);
    expect(zh.badgeDescription("count-10", 10)).toBe("累计完成 10 次 Focus");
  });

  it("keeps the English words of the Chinese tabs and follows the system language", () => {
    expect([zh.mapTab, zh.insightsTab, zh.badgesTab]).toEqual(["地图 MAP", "洞察 INSIGHTS", "徽章 BADGES"]);
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["zh-TW", "en"]);
    expect(activityCopy("system")).toBe(zh);
  });
});

import type { FocusStatistics, HeatmapDay } from "../../types";
import {
  buildActivityModel,
  buildBadgeGroups,
  emptyActivity,
  mapLevelFor,
  nextBadgeOf,
  trailPath,
  trailPoints,
  weekDaysFor,
  type ActivityData,
} from "./activityModel";

// Wednesday 13 March 2024, local noon.
const WEDNESDAY = new Date(2024, 2, 13, 12);
const MONDAY = new Date(2024, 2, 11, 9);

const day = (date: string, focusSeconds: number, sessionCount = 1): HeatmapDay => ({ date, focusSeconds, sessionCount });

function activity(heatmap: HeatmapDay[], fields: Partial<FocusStatistics> = {}, hourly: [number, number][] = []): ActivityData {
  const statistics = { ...emptyActivity.statistics, ...fields };
  return {
    heatmap,
    hourlySummary: hourly.map(([hour, sessionCount]) => ({ hour, sessionCount, focusSeconds: sessionCount * 1500 })),
    streak: { currentStreakDays: statistics.currentStreakDays, longestStreakDays: statistics.longestStreakDays },
    statistics,
  };
}

it.each([
  [0, 0],
  [-5, 0],
  [1, 1],
  [30, 1],
  [1499, 1],
  [1500, 2],
  [2999, 2],
  [3000, 3],
  [4499, 3],
  [4500, 4],
  [90_000, 4],
])("mapLevelFor(%d) is %d", (seconds, level) => {
  expect(mapLevelFor(seconds)).toBe(level);
});

describe("map days", () => {
  it("are 35 days ending today, missing days empty, with level and whole minutes", () => {
    const model = buildActivityModel(activity([day("2024-03-13", 30), day("2024-02-08", 4500, 3), day("2024-02-07", 9000)]), WEDNESDAY);
    expect(model.mapDays).toHaveLength(35);
    expect(model.mapDays[0]).toEqual({ date: "2024-02-08", focusSeconds: 4500, sessionCount: 3, level: 4, minutes: 75 });
    expect(model.mapDays[34]).toEqual({ date: "2024-03-13", focusSeconds: 30, sessionCount: 1, level: 1, minutes: 0 });
    expect(model.mapDays[20]).toMatchObject({ focusSeconds: 0, sessionCount: 0, level: 0 });
    expect(model.dailyDistance.map((d) => d.date)).toEqual(model.mapDays.slice(21).map((d) => d.date));
  });

  it("cross the leap day as calendar days", () => {
    const model = buildActivityModel(emptyActivity, new Date(2024, 2, 2, 0, 30));
    expect(model.mapDays.slice(-4).map((d) => d.date)).toEqual(["2024-02-28", "2024-02-29", "2024-03-01", "2024-03-02"]);
  });
});

describe("weeks", () => {
  it("start on Monday; on a Monday the current week holds only today", () => {
    const heatmap = [day("2024-03-10", 600, 1), day("2024-03-11", 1200, 2), day("2024-03-12", 9999, 9)];
    const week = weekDaysFor(heatmap, 0, MONDAY);
    expect(week.map((d) => d.date)).toEqual(["2024-03-11", "2024-03-12", "2024-03-13", "2024-03-14", "2024-03-15", "2024-03-16", "2024-03-17"]);
    // Days after today never count, even when the heatmap holds them.
    expect(week.map((d) => d.focusSeconds)).toEqual([1200, 0, 0, 0, 0, 0, 0]);
    const model = buildActivityModel(activity(heatmap), MONDAY);
    expect([model.thisWeekFocusSeconds, model.thisWeekSessions]).toEqual([1200, 2]);
    expect(weekDaysFor(heatmap, -1, MONDAY)[6]).toEqual(day("2024-03-10", 600, 1));
  });

  it("on a Sunday the week reaches back to Monday", () => {
    expect(weekDaysFor([], 0, new Date(2024, 2, 17, 20))[0].date).toBe("2024-03-11");
  });

  it("give an eight-week trail from seven weeks back to this week", () => {
    const model = buildActivityModel(activity([day("2024-01-22", 3600), day("2024-03-12", 1800), day("2024-03-13", 1800)]), WEDNESDAY);
    expect(model.weeklyTrail.map((w) => w.week)).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
    expect(model.weeklyTrail.map((w) => w.focusSeconds)).toEqual([3600, 0, 0, 0, 0, 0, 0, 3600]);
  });

  it.each([
    ["no previous week gives no baseline", 0, 3600, null],
    ["nothing this week after an hour last week", 3600, 0, -100],
    ["equal weeks", 3600, 3600, 0],
    ["a third more", 3600, 4800, 33],
    ["rounded growth", 3000, 4000, 33],
  ])("growth: %s", (_name, previous, current, growth) => {
    const heatmap = [day("2024-03-04", previous), day("2024-03-12", current)];
    expect(buildActivityModel(activity(heatmap), WEDNESDAY).weeklyGrowthPercent).toBe(growth);
  });
});

describe("start hours", () => {
  it("fill 24 hours and list every tied peak, the buddy note naming the earliest", () => {
    const model = buildActivityModel(
      activity([day("2024-03-13", 1500)], { totalSessions: 12 }, [[14, 5], [9, 5], [20, 2]]),
      WEDNESDAY,
    );
    expect(model.startHours).toHaveLength(24);
    expect(model.startHours[3]).toEqual({ hour: 3, focusSeconds: 0, sessionCount: 0 });
    expect(model.peakStartHours).toEqual([9, 14]);
    expect(model.peakStartHour).toBe(9);
    expect(model.buddyNote).toEqual({ currentWeekFocusSeconds: 1500, peakStartHour: 9, previousWeekFocusSeconds: 0 });
  });

  it("have no peak when nothing started, and then no buddy note", () => {
    const model = buildActivityModel(activity([], { totalSessions: 4 }, [[9, 0]]), WEDNESDAY);
    expect([model.peakStartHour, model.peakStartHours, model.buddyNote, model.hasActivity]).toEqual([null, [], null, true]);
  });
});

describe("badges", () => {
  it("take the longest streak, the session count and the fractional hours", () => {
    const groups = buildBadgeGroups(8, 1, 12.345 * 3600);
    expect(groups.map((g) => g.id)).toEqual(["streak", "count", "rhythm"]);
    const [streak, count, rhythm] = groups;
    expect(streak.badges.map((b) => [b.id, b.icon, b.earned])).toEqual([
      ["streak-3", "3", true],
      ["streak-7", "7", true],
      ["streak-14", "14", false],
      ["streak-21", "21", false],
      ["streak-30", "30", false],
      ["streak-66", "66", false],
    ]);
    expect(count.badges[0]).toMatchObject({ id: "count-1", icon: "◆", earned: true, progress: 1, unit: "focus" });
    expect(rhythm.badges[1]).toMatchObject({ id: "hours-25", icon: "25H", current: 12.345, target: 25, earned: false, unit: "hours" });
    expect(rhythm.badges[1].progress).toBeCloseTo(0.4938);
  });

  it("the next badge is the unearned one closest to done, the first on a tie", () => {
    expect(nextBadgeOf(buildBadgeGroups(8, 1, 12.345 * 3600))?.id).toBe("streak-14");
    // 7 of 14 days and 5 of 10 hours tie at a half: the streak badge comes first.
    expect(nextBadgeOf(buildBadgeGroups(7, 0, 5 * 3600))?.id).toBe("streak-14");
    expect(nextBadgeOf(buildBadgeGroups(0, 0, 0))?.id).toBe("streak-3");
    expect(nextBadgeOf(buildBadgeGroups(66, 500, 500 * 3600))).toBeNull();
  });

  it("count unlocked badges and the next streak milestone", () => {
    const all = buildActivityModel(activity([], { totalSessions: 500, totalFocusSeconds: 1_800_000, currentStreakDays: 66, longestStreakDays: 66 }), WEDNESDAY);
    expect([all.unlockedBadgeCount, all.nextBadge, all.nextStreakMilestone]).toEqual([18, null, null]);
    const some = buildActivityModel(activity([], { currentStreakDays: 7, longestStreakDays: 7 }), WEDNESDAY);
    expect([some.unlockedBadgeCount, some.nextStreakMilestone]).toEqual([2, 14]);
  });
});

it("the empty history gives the empty expedition", () => {
  const model = buildActivityModel(emptyActivity, WEDNESDAY);
  expect(model.mapDays.every((d) => d.level === 0)).toBe(true);
  expect([model.dailyAverageSeconds, model.dailyPeakSeconds, model.thisWeekFocusSeconds, model.unlockedBadgeCount]).toEqual([0, 0, 0, 0]);
  expect([model.hasActivity, model.buddyNote, model.weeklyGrowthPercent, model.nextBadge?.id]).toEqual([false, null, null, "streak-3"]);
});

it("daily average is over 14 days and the peak is the largest day", () => {
  const model = buildActivityModel(activity([day("2024-03-13", 1400), day("2024-03-01", 700), day("2024-02-20", 99_999)]), WEDNESDAY);
  expect([model.dailyAverageSeconds, model.dailyPeakSeconds]).toEqual([150, 1400]);
});

describe("week trail drawing", () => {
  it("places points 14 px in from the sides, the largest at the top line", () => {
    expect(trailPoints([0, 1800, 3600], 560, 128)).toEqual([
      { x: 14, y: 116 },
      { x: 280, y: 66 },
      { x: 546, y: 16 },
    ]);
    expect(trailPoints([0, 0])).toEqual([{ x: 14, y: 116 }, { x: 546, y: 116 }]);
    expect(trailPoints([5])).toEqual([{ x: 14, y: 16 }]);
  });

  it("draws a stepped line", () => {
    expect(trailPath([{ x: 14, y: 116 }, { x: 280, y: 66 }, { x: 546, y: 16 }])).toBe("M14 116 H280 V66 H546 V16");
  });
});

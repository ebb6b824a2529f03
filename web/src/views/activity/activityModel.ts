// Everything the activity view shows, derived on the page from the four focus-history results.
import type { FocusStatistics, HeatmapDay, HourlySummary, StreakSummary } from "../../types";
import { addCalendarDays, localDateText } from "./focusFormat";

export interface ActivityData {
  heatmap: HeatmapDay[];
  hourlySummary: HourlySummary[];
  streak: StreakSummary;
  statistics: FocusStatistics;
}

export const emptyActivity: ActivityData = Object.freeze({
  heatmap: [],
  hourlySummary: [],
  streak: { currentStreakDays: 0, longestStreakDays: 0 },
  statistics: {
    totalFocusSeconds: 0,
    todayFocusSeconds: 0,
    todaySessions: 0,
    totalSessions: 0,
    currentStreakDays: 0,
    longestStreakDays: 0,
  },
}) as ActivityData;

export type MapLevel = 0 | 1 | 2 | 3 | 4;

export interface MapDay extends HeatmapDay {
  level: MapLevel;
  minutes: number;
}

export type BadgeGroupId = "streak" | "count" | "rhythm";
export type BadgeUnit = "days" | "focus" | "hours";

export interface ActivityBadge {
  id: string;
  icon: string;
  current: number;
  target: number;
  unit: BadgeUnit;
  earned: boolean;
  progress: number;
}

export interface BadgeGroup {
  id: BadgeGroupId;
  badges: ActivityBadge[];
}

export interface WeekTrailEntry {
  week: number;
  focusSeconds: number;
}

export interface BuddyNote {
  currentWeekFocusSeconds: number;
  peakStartHour: number;
  previousWeekFocusSeconds: number;
}

export interface ActivityModel {
  mapDays: MapDay[];
  dailyDistance: MapDay[];
  dailyAverageSeconds: number;
  dailyPeakSeconds: number;
  weeklyTrail: WeekTrailEntry[];
  thisWeekFocusSeconds: number;
  thisWeekSessions: number;
  weeklyGrowthPercent: number | null;
  startHours: HourlySummary[];
  peakStartHour: number | null;
  peakStartHours: number[];
  badgeGroups: BadgeGroup[];
  unlockedBadgeCount: number;
  nextBadge: ActivityBadge | null;
  nextStreakMilestone: number | null;
  hasActivity: boolean;
  buddyNote: BuddyNote | null;
}

export const MAP_DAY_COUNT = 35;
export const DAILY_DISTANCE_DAYS = 14;
export const WEEK_TRAIL_WEEKS = 8;
export const streakMilestones = [3, 7, 14, 21, 30, 66] as const;
export const countMilestones = [1, 10, 50, 100, 250, 500] as const;
export const hourMilestones = [10, 25, 50, 100, 250, 500] as const;

/** Levels at 25, 50 and 75 minutes of focus. */
export function mapLevelFor(seconds: number): MapLevel {
  if (!(seconds > 0)) return 0;
  if (seconds < 1500) return 1;
  if (seconds < 3000) return 2;
  if (seconds < 4500) return 3;
  return 4;
}

function dayIndex(heatmap: readonly HeatmapDay[]): Map<string, HeatmapDay> {
  return new Map(heatmap.map((day) => [day.date, day]));
}

function mapDayFor(date: string, day: HeatmapDay | undefined): MapDay {
  const focusSeconds = day?.focusSeconds ?? 0;
  return {
    date,
    focusSeconds,
    sessionCount: day?.sessionCount ?? 0,
    level: mapLevelFor(focusSeconds),
    minutes: Math.floor(focusSeconds / 60),
  };
}

/** `count` days ending today, oldest first; a day the heatmap lacks has no focus. */
export function buildMapDays(heatmap: readonly HeatmapDay[], count: number, now: Date): MapDay[] {
  const byDate = dayIndex(heatmap);
  const days: MapDay[] = [];
  for (let k = count - 1; k >= 0; k--) {
    const date = localDateText(addCalendarDays(now, -k));
    days.push(mapDayFor(date, byDate.get(date)));
  }
  return days;
}

/** The seven days (Monday first) of the week `offset` weeks from the current one; days after today count zero. */
export function weekDaysFor(heatmap: readonly HeatmapDay[], offset: number, now: Date): HeatmapDay[] {
  const byDate = dayIndex(heatmap);
  const today = localDateText(now);
  const monday = addCalendarDays(now, -((now.getDay() + 6) % 7) + offset * 7);
  const days: HeatmapDay[] = [];
  for (let i = 0; i < 7; i++) {
    const date = localDateText(addCalendarDays(monday, i));
    const day = date > today ? undefined : byDate.get(date);
    days.push({ date, focusSeconds: day?.focusSeconds ?? 0, sessionCount: day?.sessionCount ?? 0 });
  }
  return days;
}

const sumOf = <T>(items: readonly T[], value: (item: T) => number) => items.reduce((sum, item) => sum + value(item), 0);

function startHoursFrom(hourly: readonly HourlySummary[]): HourlySummary[] {
  return Array.from({ length: 24 }, (_, hour) => {
    const entry = hourly.find((h) => h.hour === hour);
    return { hour, focusSeconds: entry?.focusSeconds ?? 0, sessionCount: entry?.sessionCount ?? 0 };
  });
}

function badge(id: string, icon: string, current: number, target: number, unit: BadgeUnit): ActivityBadge {
  return { id, icon, current, target, unit, earned: current >= target, progress: Math.min(1, current / target) };
}

export function buildBadgeGroups(longestStreakDays: number, totalSessions: number, totalFocusSeconds: number): BadgeGroup[] {
  const hours = totalFocusSeconds / 3600;
  return [
    { id: "streak", badges: streakMilestones.map((n) => badge(`streak-${n}`, String(n), longestStreakDays, n, "days")) },
    {
      id: "count",
      badges: countMilestones.map((n) => badge(`count-${n}`, n === 1 ? "◆" : String(n), totalSessions, n, "focus")),
    },
    { id: "rhythm", badges: hourMilestones.map((n) => badge(`hours-${n}`, `${n}H`, hours, n, "hours")) },
  ];
}

/** The unearned badge closest to done; the first in group and threshold order on a tie. */
export function nextBadgeOf(groups: readonly BadgeGroup[]): ActivityBadge | null {
  let next: ActivityBadge | null = null;
  for (const group of groups) {
    for (const candidate of group.badges) {
      if (!candidate.earned && (next === null || candidate.progress > next.progress)) next = candidate;
    }
  }
  return next;
}

export function buildActivityModel(activity: ActivityData, now: Date): ActivityModel {
  const { heatmap, hourlySummary, streak, statistics } = activity;
  const mapDays = buildMapDays(heatmap, MAP_DAY_COUNT, now);
  const dailyDistance = mapDays.slice(-DAILY_DISTANCE_DAYS);

  const weeks = Array.from({ length: WEEK_TRAIL_WEEKS }, (_, i) => weekDaysFor(heatmap, i - (WEEK_TRAIL_WEEKS - 1), now));
  const weeklyTrail = weeks.map((days, i) => ({ week: i + 1, focusSeconds: sumOf(days, (d) => d.focusSeconds) }));
  const thisWeek = weeks[WEEK_TRAIL_WEEKS - 1];
  const thisWeekFocusSeconds = weeklyTrail[WEEK_TRAIL_WEEKS - 1].focusSeconds;
  const previousWeekFocusSeconds = weeklyTrail[WEEK_TRAIL_WEEKS - 2].focusSeconds;

  const startHours = startHoursFrom(hourlySummary);
  const topCount = Math.max(0, ...startHours.map((h) => h.sessionCount));
  const peakStartHours = topCount > 0 ? startHours.filter((h) => h.sessionCount === topCount).map((h) => h.hour) : [];
  const peakStartHour = peakStartHours.length > 0 ? peakStartHours[0] : null;

  const badgeGroups = buildBadgeGroups(streak.longestStreakDays, statistics.totalSessions, statistics.totalFocusSeconds);
  const hasActivity = statistics.totalSessions > 0;

  return {
    mapDays,
    dailyDistance,
    dailyAverageSeconds: Math.round(sumOf(dailyDistance, (d) => d.focusSeconds) / DAILY_DISTANCE_DAYS),
    dailyPeakSeconds: Math.max(0, ...dailyDistance.map((d) => d.focusSeconds)),
    weeklyTrail,
    thisWeekFocusSeconds,
    thisWeekSessions: sumOf(thisWeek, (d) => d.sessionCount),
    weeklyGrowthPercent:
      previousWeekFocusSeconds === 0
        ? null
        : Math.round(((thisWeekFocusSeconds - previousWeekFocusSeconds) / previousWeekFocusSeconds) * 100),
    startHours,
    peakStartHour,
    peakStartHours,
    badgeGroups,
    unlockedBadgeCount: sumOf(badgeGroups, (g) => g.badges.filter((b) => b.earned).length),
    nextBadge: nextBadgeOf(badgeGroups),
    nextStreakMilestone: streakMilestones.find((n) => n > streak.currentStreakDays) ?? null,
    hasActivity,
    buddyNote:
      hasActivity && peakStartHour !== null
        ? { currentWeekFocusSeconds: thisWeekFocusSeconds, peakStartHour, previousWeekFocusSeconds }
        : null,
  };
}

export interface TrailPoint {
  x: number;
  y: number;
}

/** Points of the week trail in a `width` x `height` box: 14 px in from the sides, baseline at height - 12. */
export function trailPoints(values: readonly number[], width = 560, height = 128): TrailPoint[] {
  const top = Math.max(...values, 1);
  const span = width - 28;
  const base = height - 12;
  return values.map((value, i) => ({
    x: 14 + (i / Math.max(values.length - 1, 1)) * span,
    y: base - (value / top) * 100,
  }));
}

/** A stepped line through the points. */
export function trailPath(points: readonly TrailPoint[]): string {
  return points.map((p, i) => (i === 0 ? `M${p.x} ${p.y}` : ` H${p.x} V${p.y}`)).join("");
}

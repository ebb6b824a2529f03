// The activity view's own texts, in English and Simplified Chinese.
import { resolveLanguage } from "../../i18n/translations";
import type { AppLanguage } from "../../types";
import type { ActivityBadge, BadgeGroupId, BadgeUnit, MapLevel } from "./activityModel";
import { hourText } from "./focusFormat";

type Unit = BadgeUnit | "minutes";

export interface ActivityCopy {
  title: string;
  subtitle: string;
  daysTogether: string;
  tabsLabel: string;
  mapTab: string;
  insightsTab: string;
  badgesTab: string;
  mapTitle: string;
  mapRange: string;
  today: string;
  thisWeek: string;
  allTime: string;
  focus: string;
  nextCheckpoint: string;
  allCampsReached: string;
  daysProgress(current: number, target: number): string;
  buddyNote: string;
  emptyBuddyNote: string;
  noRecentBuddyNote: string;
  buddySummary(hour: number, deltaMinutes: number): string;
  minuteLegend: string;
  minuteUnit: string;
  trailPhrases: readonly [string, string, string, string, string];
  mapTooltip(date: string, level: MapLevel, minutes: number, sessions: number): string;
  dailyDistance: string;
  last14Days: string;
  focusByStartHour: string;
  last84Days: string;
  mostStarts(hours: readonly number[]): string;
  weekTrail: string;
  weeklyFocusHours: string;
  average: string;
  peak: string;
  noStartHour: string;
  weeklyChange(percent: number | null): string;
  noWeeklyData: string;
  badgeUnlocked: string;
  nextMilestone: string;
  allMilestonesReached: string;
  localMilestones: string;
  badgeNote: string;
  groupTitles: Record<BadgeGroupId, string>;
  groupSubtitles: Record<BadgeGroupId, string>;
  badgeName(id: string): string;
  badgeDescription(id: string, target: number): string;
  achieved: string;
  units: Record<Unit, string>;
}

const badgeNames: Record<"en" | "zh", Record<string, string>> = {
  en: {
    "streak-3": "Three-Day Crew",
    "streak-7": "Week Together",
    "streak-14": "Next Camp",
    "streak-21": "21-Day Trail",
    "streak-30": "Monthly Traveler",
    "streak-66": "Steady Rhythm",
    "count-1": "First Departure",
    "count-10": "Ten Stretches",
    "count-50": "Steady Journey",
    "count-100": "Century Together",
    "count-250": "Veteran Companion",
    "count-500": "Expedition Log",
    "hours-10": "First Long Trail",
    "hours-25": "Seasoned Walker",
    "hours-50": "Long-Haul Companion",
    "hours-100": "Hundred-Hour Camp",
    "hours-250": "Long Expedition",
    "hours-500": "Enduring Expedition",
  },
  zh: {
    "streak-3": "三日结伴",
    "streak-7": "一周同行",
    "streak-14": "下个营地",
    "streak-21": "21日同行",
    "streak-30": "月度旅人",
    "streak-66": "稳固节奏",
    "count-1": "初次启程",
    "count-10": "十段旅程",
    "count-50": "稳步远行",
    "count-100": "百次同行",
    "count-250": "资深旅伴",
    "count-500": "远征记录",
    "hours-10": "初成长途",
    "hours-25": "进阶旅程",
    "hours-50": "长途伙伴",
    "hours-100": "百时营地",
    "hours-250": "漫长远征",
    "hours-500": "恒久远征",
  },
};

const groupOf = (id: string) => id.slice(0, id.indexOf("-"));
const hoursList = (hours: readonly number[]) => hours.map((h) => `${hourText(h)}:00`).join(" / ");
const signed = (percent: number) => `${percent >= 0 ? "+" : ""}${percent}%`;

const en: ActivityCopy = {
  title: "Focus Expedition",
  subtitle: "Look back on every Focus journey together",
  daysTogether: "DAYS TOGETHER",
  tabsLabel: "Activity views",
  mapTab: "MAP",
  insightsTab: "INSIGHTS",
  badgesTab: "BADGES",
  mapTitle: "35-Day Journey Map",
  mapRange: "LAST 35 DAYS",
  today: "TODAY",
  thisWeek: "THIS WEEK",
  allTime: "ALL TIME",
  focus: "FOCUS",
  nextCheckpoint: "NEXT CHECKPOINT",
  allCampsReached: "All current streak camps reached",
  daysProgress: (current, target) => `${current} / ${target} DAYS`,
  buddyNote: "COMPANION NOTE",
  emptyBuddyNote: "Complete a Focus and your companion will summarize your real rhythm here.",
  noRecentBuddyNote: "You have Focus history, but no start-hour pattern in the last 84 days.",
  buddySummary: (hour, d) =>
    `${hourText(hour)}:00 is your most common Focus start. ` +
    (d === 0 ? "This week matches last week." : `This week is ${Math.abs(d)} minutes ${d > 0 ? "ahead of" : "behind"} last week.`),
  minuteLegend: "DAILY FOCUS MINUTES",
  minuteUnit: "MIN",
  trailPhrases: ["Journey not started", "First steps", "Steady progress", "Camp established", "Long journey"],
  mapTooltip: (date, level, minutes, sessions) =>
    `${date} · ${en.trailPhrases[level]} · ${minutes} minutes · ${sessions} Focus sessions`,
  dailyDistance: "DAILY DISTANCE",
  last14Days: "LAST 14 DAYS",
  focusByStartHour: "FOCUS BY START HOUR",
  last84Days: "LAST 84 DAYS",
  mostStarts: (hours) => `${hoursList(hours)} · MOST STARTS`,
  weekTrail: "8 WEEK TRAIL",
  weeklyFocusHours: "WEEKLY FOCUS HOURS",
  average: "AVERAGE",
  peak: "PEAK",
  noStartHour: "NO START HOUR YET",
  weeklyChange: (percent) => (percent === null ? "NO PRIOR-WEEK BASELINE" : `${signed(percent)} · VS LAST WEEK`),
  noWeeklyData: "NO WEEKLY FOCUS YET",
  badgeUnlocked: "BADGES UNLOCKED",
  nextMilestone: "NEXT MILESTONE",
  allMilestonesReached: "ALL MILESTONES REACHED",
  localMilestones: "LOCAL MILESTONES",
  badgeNote:
    "Badges unlock from completed Focus records. Streaks mark a steady rhythm; they do not define a fixed habit-formation deadline.",
  groupTitles: { streak: "STREAK TRAIL", count: "FOCUS COUNT", rhythm: "TIME TRAIL" },
  groupSubtitles: {
    streak: "Complete at least one Focus each day",
    count: "Only completed Focus sessions count",
    rhythm: "Uses lifetime completed Focus time",
  },
  badgeName: (id) => badgeNames.en[id] ?? id,
  badgeDescription: (id, target) => {
    const group = groupOf(id);
    if (group === "streak") return `Focus for ${target} consecutive days`;
    if (group === "count") return `Complete ${target} Focus sessions`;
    return `Accumulate ${target} Focus hours`;
  },
  achieved: "ACHIEVED",
  units: { days: "DAYS", focus: "FOCUS", hours: "HOURS", minutes: "MINUTES" },
};

const zh: ActivityCopy = {
  title: "专注旅程",
  subtitle: "回顾每一次专注同行",
  daysTogether: "连续同行",
  tabsLabel: "Activity 页面",
  mapTab: "地图 MAP",
  insightsTab: "洞察 INSIGHTS",
  badgesTab: "徽章 BADGES",
  mapTitle: "35 日旅程地图",
  mapRange: "最近 35 天",
  today: "今日",
  thisWeek: "本周",
  allTime: "累计",
  focus: "FOCUS",
  nextCheckpoint: "下一个检查点",
  allCampsReached: "当前连续里程碑已全部抵达",
  daysProgress: (current, target) => `${current} / ${target} 天`,
  buddyNote: "COMPANION NOTE",
  emptyBuddyNote: "完成一次 Focus 后，专注伙伴会在这里总结你的真实节奏。",
  noRecentBuddyNote: "已有专注记录；最近 84 天还没有可总结的开始时段。",
  buddySummary: (hour, d) =>
    `${hourText(hour)}:00 是你最常开始专注的时段。` +
    (d === 0 ? "本周与上周时长相同。" : `本周比上周${d > 0 ? "多" : "少"}走了 ${Math.abs(d)} 分钟。`),
  minuteLegend: "每日 Focus 分钟",
  minuteUnit: "分钟",
  trailPhrases: ["旅程尚未开始", "初次迈步", "稳步前行", "营地已安扎", "长途远行"],
  mapTooltip: (date, level, minutes, sessions) => `${date} · ${zh.trailPhrases[level]} · ${minutes} 分钟 · ${sessions} 次 Focus`,
  dailyDistance: "DAILY DISTANCE",
  last14Days: "最近 14 天",
  focusByStartHour: "FOCUS BY START HOUR",
  last84Days: "最近 84 天",
  mostStarts: (hours) => `${hoursList(hours)} · 最常开始`,
  weekTrail: "8 WEEK TRAIL",
  weeklyFocusHours: "每周专注小时",
  average: "平均",
  peak: "最高",
  noStartHour: "暂无开始时段",
  weeklyChange: (percent) => (percent === null ? "上周暂无记录" : `${signed(percent)} · 对比上周`),
  noWeeklyData: "暂无每周专注记录",
  badgeUnlocked: "已解锁徽章",
  nextMilestone: "下一个里程碑",
  allMilestonesReached: "全部里程碑已达成",
  localMilestones: "本地里程碑",
  badgeNote: "徽章根据已完成的 Focus 记录解锁。连续天数记录稳定节奏，不代表习惯会在固定天数内形成。",
  groupTitles: { streak: "STREAK TRAIL · 连续同行", count: "FOCUS COUNT · 完成次数", rhythm: "TIME TRAIL · 累计时长" },
  groupSubtitles: {
    streak: "每天至少完成 1 次 Focus",
    count: "只统计完整结束的 Focus",
    rhythm: "只使用不会回退的累计 Focus 时长",
  },
  badgeName: (id) => badgeNames.zh[id] ?? id,
  badgeDescription: (id, target) => {
    const group = groupOf(id);
    if (group === "streak") return `连续专注 ${target} 天`;
    if (group === "count") return `累计完成 ${target} 次 Focus`;
    return `累计专注 ${target} 小时`;
  },
  achieved: "已达成",
  units: { days: "天", focus: "FOCUS", hours: "小时", minutes: "分钟" },
};

export function activityCopy(language: AppLanguage | string): ActivityCopy {
  return resolveLanguage(language) === "zh" ? zh : en;
}

/** A badge figure: whole numbers as they are, others with one decimal. */
export function badgeValueText(value: number): string {
  return Number.isInteger(value) ? String(value) : value.toFixed(1);
}

export function badgeStatusText(copy: ActivityCopy, badge: ActivityBadge): string {
  const value = badgeValueText(badge.current);
  const unit = copy.units[badge.unit];
  return badge.earned ? `${copy.achieved} · ${value} ${unit}` : `${value} / ${badge.target} ${unit}`;
}

import type { ActivityCopy } from "./activityCopy";
import type { ActivityModel, MapLevel } from "./activityModel";
import { formatFocusDuration } from "./focusFormat";

export interface ActivityMapViewProps {
  copy: ActivityCopy;
  currentStreakDays: number;
  model: ActivityModel;
  totalFocusSeconds: number;
  totalSessions: number;
}

const LEGEND_RANGES = ["0", "1–24", "25–49", "50–74", "75+"] as const;
const LEVELS: readonly MapLevel[] = [0, 1, 2, 3, 4];

function MapStat({ label, value, line }: { label: string; value: number; line: string }) {
  return (
    <article className="activity-pixel-panel activity-map-stat">
      <span>{label}</span>
      <strong>{value}</strong>
      <small>{line}</small>
    </article>
  );
}

export function ActivityMapView({ copy, currentStreakDays, model, totalFocusSeconds, totalSessions }: ActivityMapViewProps) {
  const today = model.mapDays[model.mapDays.length - 1];
  const next = model.nextStreakMilestone;
  const checkpointShare = next === null ? 1 : Math.min(1, currentStreakDays / next);
  const buddy = model.buddyNote;
  const buddyText = buddy
    ? copy.buddySummary(
        buddy.peakStartHour,
        Math.round((buddy.currentWeekFocusSeconds - buddy.previousWeekFocusSeconds) / 60),
      )
    : model.hasActivity
      ? copy.noRecentBuddyNote
      : copy.emptyBuddyNote;

  return (
    <section className="activity-expedition-view activity-map-view" aria-label={copy.mapTitle}>
      <div className="activity-map-top">
        <article className="activity-pixel-panel activity-map-card">
          <div className="activity-section-heading">
            <h2>{copy.mapTitle}</h2>
            <span>{copy.mapRange}</span>
          </div>
          <div className="activity-map-grid">
            {model.mapDays.map((day, i) => {
              const tooltip = copy.mapTooltip(day.date, day.level, day.minutes, day.sessionCount);
              const isToday = i === model.mapDays.length - 1;
              return (
                <span
                  key={day.date}
                  className={`activity-map-day activity-map-level-${day.level}${isToday ? " today" : ""}`}
                  role="img"
                  tabIndex={0}
                  aria-label={tooltip}
                  data-tooltip={tooltip}
                >
                  <i />
                </span>
              );
            })}
          </div>
        </article>
        <div className="activity-map-stats">
          <MapStat
            label={copy.today}
            value={today?.sessionCount ?? 0}
            line={`${formatFocusDuration(today?.focusSeconds ?? 0)} ${copy.focus}`}
          />
          <MapStat
            label={copy.thisWeek}
            value={model.thisWeekSessions}
            line={`${formatFocusDuration(model.thisWeekFocusSeconds)} ${copy.focus}`}
          />
          <MapStat label={copy.allTime} value={totalSessions} line={formatFocusDuration(totalFocusSeconds)} />
        </div>
      </div>

      <article className="activity-pixel-panel activity-next-checkpoint">
        <span>{copy.nextCheckpoint}</span>
        <strong>{next === null ? copy.allCampsReached : copy.daysProgress(currentStreakDays, next)}</strong>
        <div className="activity-checkpoint-meter" aria-hidden="true">
          <i style={{ width: `${Math.round(checkpointShare * 100)}%` }} />
        </div>
      </article>

      <div className="activity-map-summary-row">
        <article className="activity-pixel-panel activity-map-legend">
          <h3>{copy.minuteLegend}</h3>
          {LEVELS.map((level) => (
            <div key={level} className="activity-map-legend-row">
              <i className={`activity-map-level-${level}`} />
              {`${LEGEND_RANGES[level]} ${copy.minuteUnit} · ${copy.trailPhrases[level]}`}
            </div>
          ))}
        </article>
        <article className="activity-pixel-panel activity-buddy-note">
          <h3>{copy.buddyNote}</h3>
          <p>{buddyText}</p>
        </article>
      </div>
    </section>
  );
}

import type { CSSProperties } from "react";
import type { ActivityCopy } from "./activityCopy";
import { trailPath, trailPoints, type ActivityModel } from "./activityModel";
import { formatFocusDuration, hourText } from "./focusFormat";

const TRAIL_WIDTH = 560;
const TRAIL_HEIGHT = 128;
const GUIDE_ROWS = [16, 64, 116] as const;
const AXIS_HOURS = ["00", "06", "12", "18", "23"] as const;

const barHeight = (percent: number) => ({ "--bar-height": `${percent}%` }) as CSSProperties;

function Heading({ title, note }: { title: string; note: string }) {
  return (
    <div className="activity-section-heading">
      <h2>{title}</h2>
      <span>{note}</span>
    </div>
  );
}

function DailyDistance({ copy, model }: { copy: ActivityCopy; model: ActivityModel }) {
  const top = Math.max(...model.dailyDistance.map((d) => d.focusSeconds), 1);
  return (
    <article className="activity-pixel-panel activity-chart-card activity-distance-card">
      <Heading title={copy.dailyDistance} note={copy.last14Days} />
      <div className="activity-daily-distance" role="group" aria-label={copy.dailyDistance}>
        {model.dailyDistance.map((day) => {
          const label = `${day.date} · ${day.minutes}M`;
          return (
            <span
              key={day.date}
              className={day.focusSeconds === 0 ? "activity-distance-bar empty" : "activity-distance-bar"}
              role="img"
              tabIndex={0}
              aria-label={label}
              data-tooltip={label}
              style={barHeight(Math.max(5, (day.focusSeconds / top) * 100))}
            />
          );
        })}
      </div>
      <div className="activity-chart-meta">
        <span>{`${copy.average} ${formatFocusDuration(model.dailyAverageSeconds)}`}</span>
        <span>{`${copy.peak} ${formatFocusDuration(model.dailyPeakSeconds)}`}</span>
      </div>
    </article>
  );
}

function StartHours({ copy, model }: { copy: ActivityCopy; model: ActivityModel }) {
  const top = Math.max(...model.startHours.map((h) => h.sessionCount), 1);
  return (
    <article className="activity-pixel-panel activity-chart-card activity-start-hour-card">
      <Heading title={copy.focusByStartHour} note={copy.last84Days} />
      <div className="activity-start-hour-chart" role="group" aria-label={copy.focusByStartHour}>
        {model.startHours.map((hour) => {
          const label = `${hourText(hour.hour)}:00 · ${hour.sessionCount} FOCUS · ${formatFocusDuration(hour.focusSeconds)}`;
          const classes = ["activity-start-hour-bar"];
          if (hour.sessionCount === 0) classes.push("empty");
          if (model.peakStartHours.includes(hour.hour)) classes.push("best");
          return (
            <span
              key={hour.hour}
              className={classes.join(" ")}
              role="img"
              tabIndex={0}
              aria-label={label}
              data-tooltip={label}
              style={barHeight(Math.max(3, (hour.sessionCount / top) * 100))}
            />
          );
        })}
      </div>
      <div className="activity-hour-axis">
        {AXIS_HOURS.map((h) => (
          <span key={h}>{h}</span>
        ))}
      </div>
      <p className="activity-start-hour-note">
        {model.peakStartHours.length === 0 ? copy.noStartHour : copy.mostStarts(model.peakStartHours)}
      </p>
    </article>
  );
}

function WeekTrail({ copy, model }: { copy: ActivityCopy; model: ActivityModel }) {
  const values = model.weeklyTrail.map((w) => w.focusSeconds);
  const points = trailPoints(values, TRAIL_WIDTH, TRAIL_HEIGHT);
  const path = trailPath(points);
  const current = model.weeklyTrail[model.weeklyTrail.length - 1];
  return (
    <article className="activity-pixel-panel activity-chart-card activity-week-card">
      <Heading title={copy.weekTrail} note={copy.weeklyFocusHours} />
      <div className="activity-week-trail">
        {values.every((v) => v === 0) ? (
          <p className="activity-week-empty">{copy.noWeeklyData}</p>
        ) : (
          <>
            <svg viewBox={`0 0 ${TRAIL_WIDTH} ${TRAIL_HEIGHT}`} preserveAspectRatio="none" aria-hidden="true">
              {GUIDE_ROWS.map((y) => (
                <line key={y} x1={0} x2={TRAIL_WIDTH} y1={y} y2={y} />
              ))}
              <path className="shadow" d={path} />
              <path className="route" d={path} />
              {points.map((p, i) => (
                <rect
                  key={i}
                  className={i === points.length - 1 ? "current" : undefined}
                  x={p.x - 5}
                  y={p.y - 5}
                  width={10}
                  height={10}
                />
              ))}
            </svg>
            {model.weeklyTrail.map((week, i) => {
              const label = `W${week.week} · ${(week.focusSeconds / 3600).toFixed(1)}H`;
              return (
                <span
                  key={week.week}
                  className="activity-week-hit"
                  role="img"
                  tabIndex={0}
                  aria-label={label}
                  data-tooltip={label}
                  style={{
                    left: `${(points[i].x / TRAIL_WIDTH) * 100}%`,
                    top: `${(points[i].y / TRAIL_HEIGHT) * 100}%`,
                  }}
                />
              );
            })}
          </>
        )}
      </div>
      <div className="activity-week-labels">
        {model.weeklyTrail.map((week) => (
          <span key={week.week}>{`W${week.week}`}</span>
        ))}
      </div>
      <div className="activity-chart-meta">
        <span>{copy.weeklyChange(model.weeklyGrowthPercent)}</span>
        <span>{`${copy.thisWeek} ${formatFocusDuration(current?.focusSeconds ?? 0)}`}</span>
      </div>
    </article>
  );
}

export function ActivityInsightsView({ copy, model }: { copy: ActivityCopy; model: ActivityModel }) {
  return (
    <section className="activity-expedition-view activity-insights-view" aria-label={copy.insightsTab}>
      <div className="activity-insight-grid">
        <DailyDistance copy={copy} model={model} />
        <StartHours copy={copy} model={model} />
        <WeekTrail copy={copy} model={model} />
      </div>
    </section>
  );
}

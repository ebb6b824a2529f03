import type { CSSProperties } from "react";
import { badgeStatusText, type ActivityCopy } from "./activityCopy";
import type { ActivityModel } from "./activityModel";

export const BADGE_TOTAL = 18;

export function ActivityBadgesView({ copy, model }: { copy: ActivityCopy; model: ActivityModel }) {
  const next = model.nextBadge;
  return (
    <section className="activity-expedition-view activity-badges-view" aria-label={copy.badgesTab}>
      <article className="activity-pixel-panel activity-badge-summary">
        <div>
          <strong>{`${model.unlockedBadgeCount} / ${BADGE_TOTAL}`}</strong>
          <span>{copy.badgeUnlocked}</span>
        </div>
        <div>
          <span>{copy.nextMilestone}</span>
          <strong>{next ? copy.badgeName(next.id) : copy.allMilestonesReached}</strong>
          <span>{next ? badgeStatusText(copy, next) : copy.achieved}</span>
          <div className="activity-badge-summary-meter">
            <i style={{ width: `${next ? Math.round(next.progress * 100) : 100}%` }} />
          </div>
        </div>
      </article>
      <p className="activity-pixel-panel activity-badge-note">
        <strong>{copy.localMilestones}</strong>
        {` · ${copy.badgeNote}`}
      </p>
      {model.badgeGroups.map((group) => (
        <section key={group.id} className="activity-badge-section">
          <div className="activity-badge-section-heading">
            <h2>{copy.groupTitles[group.id]}</h2>
            <span>{copy.groupSubtitles[group.id]}</span>
          </div>
          <div className="activity-badge-grid">
            {group.badges.map((badge) => (
              <article
                key={badge.id}
                className={`activity-pixel-panel activity-badge-card ${badge.earned ? "earned" : "locked"}`}
              >
                <span className="activity-badge-icon">{badge.icon}</span>
                <h3>{copy.badgeName(badge.id)}</h3>
                <p>{copy.badgeDescription(badge.id, badge.target)}</p>
                <div className="activity-badge-meter">
                  <i style={{ "--badge-progress": `${Math.round(badge.progress * 100)}%` } as CSSProperties} />
                </div>
                <span className="activity-badge-status">{badgeStatusText(copy, badge)}</span>
              </article>
            ))}
          </div>
        </section>
      ))}
    </section>
  );
}

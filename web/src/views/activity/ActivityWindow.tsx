import { useEffect, useMemo, useState, type KeyboardEvent } from "react";
import { useFocusActivity } from "../../hooks/useFocusActivity";
import { invoke } from "../../lib/core";
import { setWindowSize } from "../../lib/window";
import { resolveLanguage, textsFor } from "../../i18n/translations";
import { useSettingsStore } from "../../stores/settingsStore";
import { isPetSpecies } from "../../types";
import { activityCopy } from "./activityCopy";
import { buildActivityModel } from "./activityModel";
import { ActivityBadgesView } from "./ActivityBadgesView";
import { ActivityInsightsView } from "./ActivityInsightsView";
import { ActivityMapView } from "./ActivityMapView";
import { ActivityPetAvatar } from "./ActivityPetAvatar";

export const ACTIVITY_TABS = ["map", "insights", "badges"] as const;
export type ActivityTab = (typeof ACTIVITY_TABS)[number];

/** The tab a key press moves to, or null for keys the tab list does not handle. */
export function tabForKey(current: ActivityTab, key: string): ActivityTab | null {
  const index = ACTIVITY_TABS.indexOf(current);
  const last = ACTIVITY_TABS.length - 1;
  switch (key) {
    case "ArrowRight":
      return ACTIVITY_TABS[index === last ? 0 : index + 1];
    case "ArrowLeft":
      return ACTIVITY_TABS[index === 0 ? last : index - 1];
    case "Home":
      return ACTIVITY_TABS[0];
    case "End":
      return ACTIVITY_TABS[last];
    default:
      return null;
  }
}

export function ActivityWindow() {
  const pixelTheme = useSettingsStore((s) => s.pixelTheme);
  const language = useSettingsStore((s) => s.language);
  const storedSpecies = useSettingsStore((s) => s.petSpecies);
  const loadSettings = useSettingsStore((s) => s.loadSettings);
  const species = isPetSpecies(storedSpecies) ? storedSpecies : "tomato";
  const { activity, isActivityLoading } = useFocusActivity(84);
  // The present is the moment of the load, so the map ends on the day the records were read.
  const model = useMemo(() => buildActivityModel(activity, new Date()), [activity]);
  const [tab, setTab] = useState<ActivityTab>("map");
  const copy = activityCopy(language);
  const tabLabels: Record<ActivityTab, string> = { map: copy.mapTab, insights: copy.insightsTab, badges: copy.badgesTab };

  useEffect(() => {
    // The window is created hidden at start and only shown later: read the saved theme and pet again.
    void loadSettings();
  }, [loadSettings]);

  useEffect(() => {
    // Refused by the permission sets: the window keeps the size of the window table.
    setWindowSize(680, 850).catch(() => undefined);
  }, []);

  const onTabKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    const target = tabForKey(tab, event.key);
    if (target === null) return;
    event.preventDefault();
    setTab(target);
    requestAnimationFrame(() => document.getElementById(`activity-tab-${target}`)?.focus());
  };

  return (
    <main className="activity-panel" data-pixel-theme={pixelTheme} lang={resolveLanguage(language)}>
      <header className="activity-expedition-header">
        <div className="activity-title-lockup">
          <ActivityPetAvatar species={species} />
          <div>
            <span>EXPEDITION LOG</span>
            <h1>{copy.title}</h1>
            <p>{copy.subtitle}</p>
          </div>
        </div>
        <div className="activity-streak-pill">
          <strong>{activity.streak.currentStreakDays}</strong>
          <span>{copy.daysTogether}</span>
        </div>
      </header>

      <nav className="activity-expedition-tabs" role="tablist" aria-label={copy.tabsLabel}>
        {ACTIVITY_TABS.map((id) => (
          <button
            key={id}
            type="button"
            id={`activity-tab-${id}`}
            role="tab"
            aria-selected={id === tab}
            aria-controls="activity-panel-current"
            className={id === tab ? "active" : undefined}
            tabIndex={id === tab ? 0 : -1}
            onClick={() => setTab(id)}
            onKeyDown={onTabKey}
          >
            {tabLabels[id]}
          </button>
        ))}
      </nav>

      <div
        className="activity-expedition-content"
        id="activity-panel-current"
        role="tabpanel"
        tabIndex={0}
        aria-labelledby={`activity-tab-${tab}`}
        aria-busy={isActivityLoading}
      >
        {tab === "map" && (
          <ActivityMapView
            key="map"
            copy={copy}
            currentStreakDays={activity.streak.currentStreakDays}
            model={model}
            totalFocusSeconds={activity.statistics.totalFocusSeconds}
            totalSessions={activity.statistics.totalSessions}
          />
        )}
        {tab === "insights" && <ActivityInsightsView key="insights" copy={copy} model={model} />}
        {tab === "badges" && <ActivityBadgesView key="badges" copy={copy} model={model} />}
      </div>

      <footer className="activity-footer">
        <span>{isActivityLoading ? "LOADING LOCAL FOCUS…" : "LOCAL FOCUS RECORDS"}</span>
        <button type="button" onClick={() => invoke("activity_hide").catch(() => undefined)}>
          {textsFor(language).closeActivity}
        </button>
      </footer>
    </main>
  );
}

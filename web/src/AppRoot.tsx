import { useMemo } from "react";
import { PetCanvas } from "./components/pet/PetCanvas";
import { useNotchUnavailableAlert } from "./hooks/useNotchUnavailableAlert";
import { useSettingsSync } from "./hooks/useSettingsSync";
import { ActivityWindow } from "./views/activity/ActivityWindow";
import { FocusCampPopover } from "./views/popover/FocusCampPopover";
import { SettingsWindow } from "./views/settings/SettingsWindow";
import { UpdateWindow } from "./views/update/UpdateWindow";
import { windowKindFor } from "./windowKind";

export function AppRoot() {
  useSettingsSync();
  const kind = useMemo(() => windowKindFor(window.location.search), []);
  useNotchUnavailableAlert();

  switch (kind) {
    case "pet":
      // The core keeps this window hidden; the pets are drawn natively.
      return <main className="pet-window" aria-hidden="true" />;
    case "notch":
      return (
        <main className="notch-window">
          <div className="notch-shelf">
            <PetCanvas notchMode />
          </div>
        </main>
      );
    case "popover":
      return <FocusCampPopover />;
    case "settings":
      return <SettingsWindow />;
    case "activity":
      return <ActivityWindow />;
    case "update":
      return <UpdateWindow />;
    default:
      return null;
  }
}

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./AppRoot";
import { RenderErrorBoundary } from "./RenderErrorBoundary";
import "./styles/index.css";
import "./styles/palettes.css";
// The views' own layouts come after the shared rules they refine.
import "./styles/popover.css";
import "./styles/activity.css";
import "./styles/settings.css";
import "./styles/settings-controls.css";
import "./styles/update.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <RenderErrorBoundary>
      <AppRoot />
    </RenderErrorBoundary>
  </StrictMode>,
);

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./AppRoot";
import { RenderErrorBoundary } from "./RenderErrorBoundary";
import "./styles/index.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <RenderErrorBoundary>
      <AppRoot />
    </RenderErrorBoundary>
  </StrictMode>,
);

import type { CSSProperties } from "react";
import { ROUTE_SEGMENTS } from "./campModel";

export interface RouteProgressProps {
  progress: number;
  segmentCount?: number;
  label: string;
}

/** The journey route: a row of segments, the first round(progress x n) of them filled. */
export function RouteProgress({ progress, segmentCount = ROUTE_SEGMENTS, label }: RouteProgressProps) {
  const n = Math.max(1, Math.floor(segmentCount));
  const q = Math.min(1, Math.max(0, progress));
  const filled = Math.round(q * n);
  return (
    <div
      className="adventure-progress-route"
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(q * 100)}
      style={{ "--route-segment-count": n } as CSSProperties}
    >
      {Array.from({ length: n }, (_, i) => (
        <span
          key={i}
          aria-hidden="true"
          className={i < filled ? "adventure-progress-route-segment is-filled" : "adventure-progress-route-segment"}
        />
      ))}
    </div>
  );
}

// The updater: check for an update, then download and install it with progress reports.
//
// What the native side provides (the `update-install` permission set; refused from any other window):
// - "framework:updater-check" {} answers null when no newer version is offered, else
//   {rid?: number, currentVersion: string, version: string, date: string | null, body: string | null,
//   installable?: boolean}. It keeps the checked update for the download; a new check replaces it. `installable`
//   false: this copy cannot replace its own file (a system install or a package), so its package manager brings
//   the update and the download is refused. A build without an update host asks nobody and answers
//   {unavailable: "notConfigured"}.
// - "framework:updater-is-configured" {} (the `update-status` permission set: the settings window only) answers
//   whether this build has an update host at all, without checking.
// - "framework:updater-download-and-install" {rid?} downloads the checked update, verifies its signature and
//   installs it, answering null when installed or rejecting with the failure's text. While it runs it sends this
//   window the events "framework:updater-progress" {event: "Started", data: {contentLength?: number}},
//   {event: "Progress", data: {chunkLength: number}} and {event: "Finished", data: {}}, all of them before the
//   request is answered.
import { frameworkRequest, listen } from "./core";
import { Resource } from "./resource";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data: Record<string, never> };

interface CheckedUpdate {
  rid?: number | null;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
  installable?: boolean;
}

function isFiniteNonNegative(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0;
}

/** The progress payload as a typed event, or null when it is malformed. */
export function downloadEventFrom(payload: unknown): DownloadEvent | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { event, data } = payload as { event?: unknown; data?: unknown };
  const fields = (typeof data === "object" && data !== null ? data : {}) as Record<string, unknown>;
  switch (event) {
    case "Started":
      return { event, data: isFiniteNonNegative(fields.contentLength) ? { contentLength: fields.contentLength } : {} };
    case "Progress":
      return isFiniteNonNegative(fields.chunkLength) ? { event, data: { chunkLength: fields.chunkLength } } : null;
    case "Finished":
      return { event, data: {} };
    default:
      return null;
  }
}

export class Update extends Resource {
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string | null;
  readonly installable: boolean;

  constructor(checked: CheckedUpdate) {
    super(typeof checked.rid === "number" ? checked.rid : null);
    this.currentVersion = checked.currentVersion;
    this.version = checked.version;
    this.date = checked.date ?? null;
    this.body = checked.body ?? null;
    this.installable = checked.installable !== false;
  }

  async downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    if (this.closed) throw new Error("The update handle is closed");
    const unlisten = await listen<unknown>("framework:updater-progress", ({ payload }) => {
      const event = downloadEventFrom(payload);
      if (event && onEvent) onEvent(event);
    });
    try {
      await frameworkRequest<null>("updater-download-and-install", this.rid === null ? {} : { rid: this.rid });
    } finally {
      unlisten();
    }
  }
}

/** The failure of a check in a build without an update host: nothing was asked, and no check ever will be. */
export class UpdatesNotConfigured extends Error {
  readonly kind = "notConfigured";

  constructor() {
    super("This build has no update host: it does not check for updates");
    this.name = "UpdatesNotConfigured";
  }
}

/** Whether this build has an update host; false: it never checks, and every check answers notConfigured. */
export async function isConfigured(): Promise<boolean> {
  const answer = await frameworkRequest<unknown>("updater-is-configured");
  if (typeof answer !== "boolean") throw new Error("framework:updater-is-configured answered without true or false");
  return answer;
}

/** Asks the update service for a newer version; null when there is none. */
export async function check(): Promise<Update | null> {
  const answer = await frameworkRequest<unknown>("updater-check");
  if (answer === null) return null;
  if (typeof answer === "object" && (answer as { unavailable?: unknown }).unavailable === "notConfigured") {
    throw new UpdatesNotConfigured();
  }
  const checked = answer as Partial<CheckedUpdate> | undefined;
  if (
    typeof checked !== "object" ||
    typeof checked.version !== "string" ||
    typeof checked.currentVersion !== "string" ||
    (checked.date != null && typeof checked.date !== "string") ||
    (checked.body != null && typeof checked.body !== "string") ||
    (checked.installable != null && typeof checked.installable !== "boolean")
  ) {
    throw new Error("framework:updater-check answered with an invalid update record");
  }
  return new Update(checked as CheckedUpdate);
}

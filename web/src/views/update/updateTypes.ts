// The records of the update view: what a check found, how far a download is, and why an operation failed.

export interface AvailableUpdate {
  /** The running version as the updater reports it. */
  currentVersion: string;
  version: string;
  date: string | null;
  notes: string | null;
  /** False where this copy cannot replace itself: the system's package manager brings the update. */
  installable: boolean;
}

export interface UpdateProgress {
  downloadedBytes: number;
  totalBytes: number | null;
  /** 0 to 99, or null when the size is unknown: the view never shows 100%. */
  percent: number | null;
}

export const UPDATE_ERROR_KINDS = [
  "network",
  "invalidManifest",
  "missingArchitecture",
  "signature",
  "download",
  "install",
  "restart",
  /** This build has no update host: it never checks. */
  "notConfigured",
  "unknown",
] as const;
export type UpdateErrorKind = (typeof UPDATE_ERROR_KINDS)[number];

export interface UpdateError {
  kind: UpdateErrorKind;
  message: string;
  /** What TRY AGAIN does. */
  retryAction: "restart" | "check";
}

export type UpdateStatus =
  | "idle"
  | "checking"
  | "upToDate"
  | "available"
  | "downloading"
  | "readyToRestart"
  | "relaunching"
  | "error";

export type UpdatePromptKind = "available" | "restart";

export interface UpdateState {
  status: UpdateStatus;
  currentVersion: string;
  availableUpdate: AvailableUpdate | null;
  progress: UpdateProgress | null;
  error: UpdateError | null;
  prompt: UpdatePromptKind | null;
}

export type UpdateOperation = "check" | "download" | "install" | "restart";

/** A failure of one adapter operation, with the failure that caused it. */
export interface UpdateOperationFailure {
  operation: UpdateOperation;
  cause: unknown;
}

/** The mode of an update request, as the core records it. */
export type UpdateCheckMode = "automatic" | "manual";

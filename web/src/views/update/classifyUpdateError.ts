import { errorText } from "../../lib/errors";
import { UPDATE_ERROR_KINDS, type UpdateError, type UpdateErrorKind, type UpdateOperation } from "./updateTypes";

const OPERATIONS: readonly string[] = ["check", "download", "install", "restart"];

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;

// "A followed later by B" means later on the same line.
const later = (first: string, second: string) => new RegExp(`${first}[^\\n]*(?:${second})`);

const RULES: [(message: string, operation: string) => boolean, UpdateErrorKind][] = [
  [(m) => later("signature", "missing|not set|required").test(m) || later("missing", "signature").test(m), "invalidManifest"],
  [(m) => /signature|public key|minisign|verification/.test(m), "signature"],
  [(m) => /architecture|platform|unsupported os/.test(m) || later("target", "missing|not found|unsupported").test(m), "missingArchitecture"],
  [(m) => m.includes("could not fetch a valid release json"), "network"],
  [(m) => /manifest|json|semver/.test(m) || later("version", "invalid|parse").test(m), "invalidManifest"],
  [(m) => /timeout|timed out|network|request|http|connect|dns|offline|release\s*not\s*found/.test(m), "network"],
  [(m) => /install|authentication failed|invalid updater binary|extract/.test(m) || later("binary", "archive").test(m), "install"],
  [(m, op) => m.includes("download") || op === "download", "download"],
  [(_m, op) => op === "install", "install"],
  [(_m, op) => op === "restart", "restart"],
];

function kindOfMessage(message: string, operation: string): UpdateErrorKind {
  const lower = message.toLowerCase();
  for (const [matches, kind] of RULES) if (matches(lower, operation)) return kind;
  return "unknown";
}

/** Turns a failure of an update operation into a kind the user can read and what TRY AGAIN does. */
export function classifyUpdateError(operation: UpdateOperation | string, failure: unknown): UpdateError {
  return classify(operation, failure, new Set());
}

function classify(operation: string, failure: unknown, unwrapped: Set<object>): UpdateError {
  // A chain of causes that loops back is read at the point where it loops, instead of unwrapping forever.
  if (isObject(failure) && "cause" in failure && failure.cause !== undefined && failure.cause !== failure && !unwrapped.has(failure)) {
    unwrapped.add(failure);
    const inner = typeof failure.operation === "string" && OPERATIONS.includes(failure.operation) ? failure.operation : operation;
    return classify(inner, failure.cause, unwrapped);
  }
  const retryAction = operation === "restart" ? "restart" : "check";
  if (isObject(failure) && "kind" in failure && "message" in failure) {
    const kind = (UPDATE_ERROR_KINDS as readonly unknown[]).includes(failure.kind) ? (failure.kind as UpdateErrorKind) : "unknown";
    return { kind, message: errorText(failure.message), retryAction };
  }
  const message = errorText(failure);
  return { kind: kindOfMessage(message, operation), message, retryAction };
}

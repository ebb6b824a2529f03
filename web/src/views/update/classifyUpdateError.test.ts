import { classifyUpdateError } from "./classifyUpdateError";

describe("classifyUpdateError", () => {
  it.each([
    // rule 1: a missing signature is the manifest's fault
    ["check", "The signature is missing for this platform", "invalidManifest"],
    ["check", "missing field `signature`", "invalidManifest"],
    ["check", "pubkey signature not set", "invalidManifest"],
    // rule 2
    ["download", "signature verification failed", "signature"],
    ["download", "Invalid public key", "signature"],
    ["download", "minisign: untrusted comment", "signature"],
    // rule 3
    ["check", "the platform linux-x86_64 was not found in the response", "missingArchitecture"],
    ["check", "target linux-aarch64 missing", "missingArchitecture"],
    ["check", "Unsupported OS", "missingArchitecture"],
    // rule 4 comes before the manifest rule
    ["check", "Could not fetch a valid release JSON from the remote", "network"],
    // rule 5
    ["check", "failed to parse JSON", "invalidManifest"],
    ["check", "version 1.x is invalid", "invalidManifest"],
    ["check", "unexpected Semver", "invalidManifest"],
    // rule 6
    ["check", "operation timed out", "network"],
    ["check", "error sending request for url", "network"],
    ["check", "DNS error: failed to lookup address", "network"],
    ["check", "Release Not Found", "network"],
    ["check", "releasenotfound", "network"],
    // rule 7
    ["download", "failed to extract the package", "install"],
    ["download", "Authentication failed", "install"],
    ["download", "binary is not an archive", "install"],
    // rules 8 to 11: the operation decides when the text does not
    ["check", "download stopped", "download"],
    ["download", "connection reset by peer", "network"],
    ["download", "something broke", "download"],
    ["install", "something broke", "install"],
    ["restart", "exec format error", "restart"],
    ["check", "something broke", "unknown"],
    // "followed later" means on the same line
    ["check", "target linux\nnot found", "unknown"],
    ["check", "version 2\ninvalid", "unknown"],
  ])("%s: %j is %s", (operation, message, kind) => {
    expect(classifyUpdateError(operation, message).kind).toBe(kind);
  });

  it("unwraps a failure with a cause and takes its operation", () => {
    const failure = { operation: "restart", cause: new Error("exec failed") };
    expect(classifyUpdateError("check", failure)).toEqual({ kind: "restart", message: "exec failed", retryAction: "restart" });
    // An unknown operation keeps the one given.
    expect(classifyUpdateError("download", { operation: "launch", cause: "boom" })).toEqual({ kind: "download", message: "boom", retryAction: "check" });
  });

  it("a failure that is its own cause is not unwrapped forever", () => {
    const failure: Record<string, unknown> = { message: "looped request" };
    failure.cause = failure;
    expect(classifyUpdateError("check", failure)).toEqual({ kind: "network", message: "looped request", retryAction: "check" });
  });

  it("a loop of causes ends where it loops instead of overflowing the stack", () => {
    const first: Record<string, unknown> = { operation: "download", message: "first" };
    const second: Record<string, unknown> = { message: "second", cause: first };
    first.cause = second;
    expect(classifyUpdateError("check", first)).toEqual({ kind: "download", message: "first", retryAction: "check" });
  });

  it("keeps a known kind of an already classified failure, else unknown", () => {
    expect(classifyUpdateError("check", { kind: "signature", message: "x" })).toEqual({ kind: "signature", message: "x", retryAction: "check" });
    expect(classifyUpdateError("restart", { kind: "weird", message: 3 })).toEqual({ kind: "unknown", message: "3", retryAction: "restart" });
  });
});

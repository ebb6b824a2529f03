// The native updater's own failure texts must land in the kinds the update view shows for them.
import { readFileSync } from "node:fs";
import path from "node:path";
import { classifyUpdateError } from "./classifyUpdateError";

interface NativeText {
  operation: string;
  text: string;
  kind: string;
}

const { texts } = JSON.parse(
  // The page tests run in web/ (see scripts/test); the list lives with the updater's C++ tests.
  readFileSync(path.join(process.cwd(), "..", "tests/framework/updater/update_error_texts.json"), "utf8"),
) as { texts: NativeText[] };

describe("the native updater's failure texts", () => {
  it("are all listed", () => {
    expect(texts.length).toBeGreaterThan(20);
  });

  it.each(texts.map((t) => [t.operation, t.text, t.kind]))("%s: %s → %s", (operation, text, kind) => {
    // The page's adapter wraps each failure with its operation before the controller classifies it.
    expect(classifyUpdateError(operation, { operation, cause: text }).kind).toBe(kind);
  });
});

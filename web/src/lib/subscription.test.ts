import { setNativeIpc } from "./bridge";
import * as core from "./core";
import { FakeIpc } from "../test/fakeIpc";
import { subscribeEvent } from "./subscription";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("subscribeEvent", () => {
  it("delivers payloads until cancelled", async () => {
    const ipc = new FakeIpc();
    setNativeIpc(ipc);
    const seen: unknown[] = [];
    const granted = vi.fn();
    const cancel = subscribeEvent("timer:tick", (p) => seen.push(p), { onGranted: granted });
    await settle();
    ipc.emit("timer:tick", 1);
    ipc.emit("other", 2);
    cancel();
    ipc.emit("timer:tick", 3);
    expect(seen).toEqual([1]);
    expect(granted).toHaveBeenCalledOnce();
  });

  it("a cancel before the grant removes the listener as soon as it is granted", async () => {
    const ipc = new FakeIpc();
    setNativeIpc(ipc);
    const unlisten = vi.fn();
    let grant!: (fn: () => void) => void;
    vi.spyOn(core, "listen").mockReturnValue(new Promise((resolve) => (grant = resolve)));
    const granted = vi.fn();
    const cancel = subscribeEvent("timer:tick", () => undefined, { onGranted: granted });
    cancel();
    grant(unlisten);
    await settle();
    expect(unlisten).toHaveBeenCalledOnce();
    expect(granted).not.toHaveBeenCalled();
  });

  it("reports a failed subscription unless cancelled", async () => {
    const failed = vi.fn();
    subscribeEvent("timer:tick", () => undefined, { onFailed: failed });
    const cancel = subscribeEvent("timer:tick", () => undefined, { onFailed: failed });
    cancel();
    await settle();
    expect(failed).toHaveBeenCalledOnce(); // no transport: outside the application
  });
});

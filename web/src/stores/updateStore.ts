import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { createUpdateController, type UpdateController } from "../views/update/updateController";
import { createUpdaterAdapter, type UpdaterAdapter } from "../views/update/updaterAdapter";
import type { UpdateState } from "../views/update/updateTypes";

export type UpdateActions = Pick<
  UpdateController,
  "loadCurrentVersion" | "checkNow" | "checkAutomatically" | "downloadAndInstall" | "restart" | "retry" | "dismissPrompt" | "showPrompt"
>;
export type UpdateStoreState = UpdateState & UpdateActions;

// One controller per page; its every change is merged into the store.
let controller: UpdateController = createUpdateController(createUpdaterAdapter());
let unbind: () => void = () => undefined;

export const updateStore = createStore<UpdateStoreState>()(() => ({
  ...controller.getState(),
  loadCurrentVersion: () => controller.loadCurrentVersion(),
  checkNow: () => controller.checkNow(),
  checkAutomatically: () => controller.checkAutomatically(),
  downloadAndInstall: () => controller.downloadAndInstall(),
  restart: () => controller.restart(),
  retry: () => controller.retry(),
  dismissPrompt: () => controller.dismissPrompt(),
  showPrompt: () => controller.showPrompt(),
}));

function bind(next: UpdateController): void {
  unbind();
  controller = next;
  updateStore.setState(next.getState());
  unbind = next.subscribe((state) => updateStore.setState(state));
}
bind(controller);

export function useUpdateStore<T>(selector: (state: UpdateStoreState) => T): T {
  return useStore(updateStore, selector);
}

/** A fresh controller (on the framework adapter, or the one given) in the initial state. */
export function resetUpdateStoreForTests(adapter: UpdaterAdapter = createUpdaterAdapter()): void {
  bind(createUpdateController(adapter));
}

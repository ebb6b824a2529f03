import { Component, type ErrorInfo, type ReactNode } from "react";

interface Props {
  children?: ReactNode;
}

interface State {
  failed: boolean;
}

/** Shows a fixed line in place of a window whose view failed to render; it never recovers by itself. */
export class RenderErrorBoundary extends Component<Props, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: unknown, _info: ErrorInfo): void {
    console.error("Tindrel render failed", error);
  }

  render(): ReactNode {
    if (this.state.failed) {
      return (
        <main className="bg-app text-muted grid min-h-screen place-items-center px-5 text-center text-sm">
          Timer failed to render.
        </main>
      );
    }
    return this.props.children;
  }
}

// Keeps a failure while drawing one part of the page from blanking the whole window: the part
// is replaced by a plain message with the reason, and the rest of the page goes on working.
import { Component, type ReactNode } from "react";

interface ErrorBoundaryProps {
  /** The part's name as the message starts it, e.g. "The project panel". */
  area: string;
  /** The part is drawn again once this value changes after a failure. */
  resetKey?: unknown;
  children: ReactNode;
}

interface ErrorBoundaryState {
  failure: { reason: string } | null;
  seenKey: unknown;
}

/** A failure's text, whatever was thrown. */
export function reasonOf(failure: unknown): string {
  try {
    if (failure instanceof Error) return failure.message || failure.name;
    return String(failure);
  } catch {
    return "unknown error";
  }
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  constructor(props: ErrorBoundaryProps) {
    super(props);
    this.state = { failure: null, seenKey: props.resetKey };
  }

  static getDerivedStateFromError(failure: unknown): Partial<ErrorBoundaryState> {
    return { failure: { reason: reasonOf(failure) } };
  }

  static getDerivedStateFromProps(props: ErrorBoundaryProps, state: ErrorBoundaryState): Partial<ErrorBoundaryState> | null {
    return props.resetKey === state.seenKey ? null : { failure: null, seenKey: props.resetKey };
  }

  render() {
    const { failure } = this.state;
    if (!failure) return this.props.children;
    return (
      <div className="panel panel-stack" role="alert">
        <p className="caption">{this.props.area} could not be shown.</p>
        <p className="caption muted-text">Reason: {failure.reason}</p>
      </div>
    );
  }
}

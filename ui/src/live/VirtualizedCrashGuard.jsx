import { Component } from 'react';

/** Set in the page's session storage after the virtual list failed to draw. */
export const VIRTUAL_CRASH_KEY = 'kemra:virtualized-crashed';

const sessionStore = () => {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
};

/**
 * Whether this page life may use the virtual list: not when the last attempt
 * crashed. Reading does not clear the mark; `forgetVirtualCrash` does, once the
 * strip has settled on the plain list, so the next page load tries again.
 */
export function virtualListAllowed(storage = sessionStore()) {
  try {
    return storage?.getItem(VIRTUAL_CRASH_KEY) !== '1';
  } catch {
    return true;
  }
}

export function forgetVirtualCrash(storage = sessionStore()) {
  try {
    storage?.removeItem(VIRTUAL_CRASH_KEY);
  } catch {
    // nothing stored to forget
  }
}

/**
 * Catches a drawing failure of the virtual list: it marks the crash, draws
 * nothing and reloads the page once, which then comes up with the plain list.
 * (An error boundary can only be a class component.)
 */
export default class VirtualizedCrashGuard extends Component {
  constructor(props) {
    super(props);
    this.state = { failed: false };
    this.reloaded = false;
  }

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch() {
    try {
      (this.props.storage ?? sessionStore())?.setItem(VIRTUAL_CRASH_KEY, '1');
    } catch {
      // without the mark the reload tries the virtual list again
    }
    if (this.reloaded) return;
    this.reloaded = true;
    (this.props.reload ?? (() => window.location.reload()))();
  }

  render() {
    return this.state.failed ? null : this.props.children;
  }
}

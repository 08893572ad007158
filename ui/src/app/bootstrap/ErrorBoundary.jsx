import { Component } from 'react';
import { logError } from '../../platform/debug.js';
import ErrorScreen from './ErrorScreen.jsx';

/** Catches render errors anywhere below and shows the error screen instead of a blank window. */
export default class ErrorBoundary extends Component {
  constructor(props) {
    super(props);
    this.state = { error: null };
  }

  static getDerivedStateFromError(error) {
    return { error: error ?? new Error('') };
  }

  componentDidCatch(error, info) {
    logError('[ErrorBoundary] Uncaught render error:', error?.message ?? String(error), error?.stack ?? '', info?.componentStack ?? '');
  }

  render() {
    if (this.state.error) return <ErrorScreen error={this.state.error} />;
    return this.props.children;
  }
}

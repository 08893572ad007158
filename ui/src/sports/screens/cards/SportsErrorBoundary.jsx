import { Component } from 'react';
import { useTranslation } from 'react-i18next';

function ErrorPanel({ error, onRetry }) {
  const { t } = useTranslation('sports');
  return (
    <div className="sports-error-panel" role="alert">
      <span className="sports-error-icon" aria-hidden="true">⚠</span>
      <h3>{t('hub.somethingWentWrong')}</h3>
      <p>{error?.message || t('hub.unexpectedError')}</p>
      <button type="button" className="sports-button primary" onClick={onRetry}>{t('hub.tryAgain')}</button>
    </div>
  );
}

/**
 * Catches a drawing failure of the sports pages and offers to draw them
 * again; `fallback` (error, retry) replaces the default panel. (An error
 * boundary can only be a class component.)
 */
export class SportsErrorBoundary extends Component {
  constructor(props) {
    super(props);
    this.state = { error: null };
    this.retry = () => this.setState({ error: null });
  }

  static getDerivedStateFromError(error) {
    return { error };
  }

  componentDidCatch() {
    // the panel tells the user; nothing else to do
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    if (this.props.fallback) return this.props.fallback(error, this.retry);
    return <ErrorPanel error={error} onRetry={this.retry} />;
  }
}

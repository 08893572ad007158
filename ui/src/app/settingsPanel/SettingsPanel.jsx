import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { useAppRootSettings } from '../appRootSettings.js';
import { invoke } from '../../shell/core.js';
import { LANGUAGES } from '../../i18n/languages.js';
import ConfirmDialog from '../../kit/ConfirmDialog.jsx';
import { answerUnsavedLayout } from '../unsavedLayout.js';
import SettingsSearch from './search/SettingsSearch.jsx';
import { SETTINGS_TABS, readFullscreen, storeFullscreen, tabOrDefault } from './tabs.js';
import { createChangeHandler, createGeneralOptionsHandler } from './changeHandlers.js';
import { storedOnlyValues } from '../../settings/generalOptions.js';
import TabScreen from './TabScreen.jsx';
import { usePanelLoading } from './usePanelLoading.js';
import './panel.css';

function FullscreenIcon({ leave }) {
  const corners = leave
    ? 'M6 2v4H2M10 2v4h4M6 14v-4H2M10 14v-4h4'
    : 'M2 6V2h4M14 6V2h-4M2 10v4h4M14 10v4h-4';
  return (
    <svg viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d={corners} />
    </svg>
  );
}

/**
 * The settings panel over the running application: header (language, search,
 * full screen, close), the sidebar of tabs and the active tab's screen.
 */
export default function SettingsPanel({
  initialTab, editSourceId = null, pendingSubTabFromParent = null, onConsumePendingSubTab, onClose, onTabChange,
}) {
  const { t } = useTranslation(['settings', 'nav']);
  // `key` changes with every navigation, so a sub-tab chosen with it reaches a freshly opened screen.
  const [view, setView] = useState(() => ({ tab: tabOrDefault(initialTab), subTab: null, key: 0 }));
  const [fullscreen, setFullscreen] = useState(readFullscreen);
  const [question, setQuestion] = useState(null);
  // The values only the stored object holds; null until it has been read.
  const [storedOnly, setStoredOnlyValues] = useState(null);
  const language = useSettingsStore((s) => s.language);
  // The source editor's unsaved form, kept while the panel is open so that another tab can be visited meanwhile.
  const sourceDraft = useRef(null);
  const activeTab = useRef(view.tab);
  activeTab.current = view.tab;

  const setStoredOnly = useCallback((key, value) => setStoredOnlyValues((current) => ({ ...(current ?? storedOnlyValues({})), [key]: value })), []);
  const handlers = useMemo(() => {
    const deps = {
      settings: useSettingsStore, ui: useUIStore, rootSettings: useAppRootSettings, storage: () => window.storage, invoke, setStoredOnly,
    };
    return { change: createChangeHandler(deps), general: createGeneralOptionsHandler(deps) };
  }, [setStoredOnly]);

  usePanelLoading(useCallback((stored) => setStoredOnlyValues(storedOnlyValues(stored)), []));

  // Leaving the Nuvio tab with an unsaved home layout asks first.
  const guarded = useCallback((proceed) => {
    if (activeTab.current === 'nuvio' && useUIStore.getState().nuvioHasUnsavedHomeLayout) setQuestion({ proceed });
    else proceed();
  }, []);

  const navigate = useCallback((tab, subTab = null) => guarded(() => {
    setView((current) => ({ tab: tabOrDefault(tab), subTab, key: current.key + 1 }));
    onTabChange?.(tabOrDefault(tab));
  }), [guarded, onTabChange]);

  // The app root may open the panel again on another tab, or hand over a sub-tab, while it is shown.
  useEffect(() => {
    if (pendingSubTabFromParent) {
      setView((current) => ({ tab: tabOrDefault(initialTab), subTab: pendingSubTabFromParent, key: current.key + 1 }));
      onConsumePendingSubTab?.();
    } else if (initialTab && tabOrDefault(initialTab) !== activeTab.current) {
      setView((current) => ({ tab: tabOrDefault(initialTab), subTab: null, key: current.key + 1 }));
    }
  }, [initialTab, pendingSubTabFromParent, onConsumePendingSubTab]);

  const close = () => guarded(() => onClose?.());

  const toggleFullscreen = () => {
    setFullscreen((on) => {
      storeFullscreen(!on);
      return !on;
    });
  };

  const answer = (save) => {
    const { proceed } = question;
    setQuestion(null);
    return answerUnsavedLayout(save, proceed);
  };

  const overlayClasses = ['settings-overlay'];
  if (fullscreen) overlayClasses.push('settings-overlay--fullscreen');
  if (view.tab === 'theme') overlayClasses.push('settings-overlay--no-blur');

  return (
    <div className={overlayClasses.join(' ')} role="presentation">
      <div className={`settings-panel settings-panel--sidebar${fullscreen ? ' settings-panel--fullscreen' : ''}`} role="dialog" aria-modal="true" aria-label={t('title')}>
        <header className="settings-header">
          <div className="settings-header-left">
            <h2>{t('title')}</h2>
            <label className="settings-language" title={t('panel.languageTooltip')}>
              <span>{t('languageLabel')}</span>
              <select value={language} onChange={(event) => useSettingsStore.getState().setLanguage(event.target.value)}>
                {LANGUAGES.map((entry) => <option key={entry.code} value={entry.code}>{entry.label}</option>)}
              </select>
            </label>
          </div>
          <SettingsSearch onChoose={navigate} />
          <div className="settings-header-right">
            <button
              type="button"
              className="settings-header-button settings-fullscreen-button"
              title={fullscreen ? t('panel.exitFullscreen') : t('panel.fullscreen')}
              aria-label={fullscreen ? t('panel.exitFullscreen') : t('panel.fullscreen')}
              aria-pressed={fullscreen}
              onClick={toggleFullscreen}
            >
              <FullscreenIcon leave={fullscreen} />
            </button>
            <button type="button" className="settings-header-button settings-close" aria-label={t('close')} title={t('close')} onClick={close}>✕</button>
          </div>
        </header>
        <div className="settings-body">
          <nav className="settings-sidebar" aria-label={t('title')}>
            {SETTINGS_TABS.map((id) => (
              <button
                key={id}
                type="button"
                data-key={id}
                className={`settings-nav-item${view.tab === id ? ' active' : ''}`}
                aria-current={view.tab === id ? 'page' : undefined}
                onClick={() => navigate(id)}
              >
                {t(`tabs.${id}`)}
              </button>
            ))}
          </nav>
          <section className="settings-content" data-sub-tab={view.subTab ?? undefined}>
            <TabScreen
              key={view.key}
              tab={view.tab}
              initialSubTab={view.subTab}
              editSourceId={editSourceId}
              sourceDraft={sourceDraft}
              storedOnly={storedOnly}
              onChange={handlers.change}
              onGeneralOptions={handlers.general}
            />
          </section>
        </div>
      </div>
      {question && (
        <ConfirmDialog
          title={t('nav:unsavedChanges')}
          message={t('nav:unsavedHomeLayout')}
          confirmLabel={t('nav:save')}
          cancelLabel={t('nav:discardChanges')}
          onConfirm={() => answer(true)}
          onCancel={() => answer(false)}
        />
      )}
    </div>
  );
}

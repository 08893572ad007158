import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../settings/store.js';
import SliderRow from '../../kit/SliderRow.jsx';
import ControllerPreview from './ControllerPreview.jsx';
import GamepadRemapWizard from './GamepadRemapWizard.jsx';
import PhoneRemoteSection from './PhoneRemoteSection.jsx';
import { ChordSection, KeyboardSection, MappingSection } from './BindingSections.jsx';
import { useConnectedDevices } from './devices.js';
import { Pill, Section, Switch } from './parts.jsx';
import './controllersSettings.css';

const C = 'controllers.';

function DeviceCard({ devices, onCalibrate }) {
  const { t } = useTranslation('settings');
  const profiles = useSettingsStore((state) => state.customGamepadProfiles);
  const names = devices.map((device) => device.name).filter(Boolean);
  const hasProfile = names.some((name) => Object.hasOwn(profiles ?? {}, name));
  return (
    <div className="controllers-device-card">
      <span className="controllers-device-icon" aria-hidden="true">🎮</span>
      <div className="controllers-device-text">
        <div className="controllers-device-title">
          <strong>{devices.length > 0 ? t(`${C}connectedCount`, { count: devices.length }) : t(`${C}noGamepads`)}</strong>
          {hasProfile && <Pill tone="accent">{t(`${C}customProfileActive`)}</Pill>}
        </div>
        <small className="controllers-hint">{names.length > 0 ? names.join(', ') : t(`${C}connectHint`)}</small>
      </div>
      <button type="button" className="btn-secondary" title={t(`${C}remapBtnTooltip`)} onClick={onCalibrate}>
        {`⚙️ ${t(`${C}remapBtn`)}`}
      </button>
      {devices.length > 0 ? <Pill tone="success">{t(`${C}ready`)}</Pill> : <Pill>{t(`${C}scanning`)}</Pill>}
    </div>
  );
}

function PadSection({ devices, onCalibrate }) {
  const { t } = useTranslation('settings');
  const settings = useSettingsStore(useShallow((state) => ({
    enabled: state.controllerEnabled,
    background: state.controllerBackgroundListening,
    deadzone: state.controllerDeadzone,
    delay: state.controllerRepeatDelayMs,
    interval: state.controllerRepeatIntervalMs,
    layout: state.controllerVisualizerLayout,
  })));
  const store = useSettingsStore.getState;
  const percent = Math.round(Number(settings.deadzone) * 100);
  return (
    <Section title={t(`${C}title`)} description={t(`${C}description`)}>
      <Switch
        label={t(`${C}enableNavigation`)}
        hint={t(`${C}enableNavigationHint`)}
        checked={settings.enabled}
        onChange={(value) => store().setControllerEnabled(value)}
      />
      <Switch
        label={t(`${C}backgroundListening`)}
        hint={t(`${C}backgroundListeningHint`)}
        checked={settings.background}
        onChange={(value) => store().setControllerBackgroundListening(value)}
      />
      <DeviceCard devices={devices} onCalibrate={onCalibrate} />
      <div className="controllers-live">
        <div className="controllers-live-header">
          <strong>{t(`${C}livePreview`)}</strong>
          <small className="controllers-hint">{t(`${C}liveHint`)}</small>
        </div>
        <ControllerPreview
          devices={devices}
          layout={settings.layout}
          onLayoutChange={(layout) => store().setControllerVisualizerLayout(layout)}
        />
      </div>
      <div className="controllers-sliders">
        <SliderRow
          label={t(`${C}deadzoneLabel`, { percent })}
          hint={t(`${C}deadzoneHint`)}
          min={0.1}
          max={0.8}
          step={0.05}
          value={settings.deadzone}
          display={`${percent}%`}
          onChange={(value) => store().setControllerDeadzone(Math.round(value * 100) / 100)}
        />
        <SliderRow
          label={t(`${C}repeatDelayLabel`, { ms: settings.delay })}
          hint={t(`${C}repeatDelayHint`)}
          min={100}
          max={1000}
          step={25}
          value={settings.delay}
          display={`${settings.delay} ms`}
          onChange={(value) => store().setControllerRepeatDelayMs(value)}
        />
        <SliderRow
          label={t(`${C}repeatSpeedLabel`)}
          hint={t(`${C}repeatSpeedHint`)}
          min={40}
          max={500}
          step={10}
          value={settings.interval}
          display={`${settings.interval} ms`}
          onChange={(value) => store().setControllerRepeatIntervalMs(value)}
        />
      </div>
    </Section>
  );
}

/** The Controllers tab of the settings screen. */
export default function ControllersSettings() {
  const devices = useConnectedDevices();
  const [wizardOpen, setWizardOpen] = useState(false);
  return (
    <div className="controllers-settings">
      <PadSection devices={devices} onCalibrate={() => setWizardOpen(true)} />
      <PhoneRemoteSection />
      <MappingSection />
      <ChordSection />
      <KeyboardSection />
      <GamepadRemapWizard open={wizardOpen} onClose={() => setWizardOpen(false)} devices={devices} />
    </div>
  );
}

import { LessonPickerModel, type PickerState } from './picker';
import { useOwnedModel, useReadable } from './store';
import { isTopicReady, topicLabel } from './topics';
import type { Topic } from '../api/types';
import type { ParentApi } from './restApi';
import { uniqueKeys } from './records';
import { ResourceStatus } from './ResourceStatus';

interface LessonPickerProps {
  api: ParentApi;
  childId: string;
  childName: string;
}

/** Fixes the topic the tutor opens the child's next lesson with. */
export function LessonPicker({ api, childId, childName }: LessonPickerProps) {
  const model = useOwnedModel(() => new LessonPickerModel(api, childId), [api, childId]);
  const state = useReadable(model.state);
  return (
    <section class="kv-parent-section" aria-label={`Clase de hoy de ${childName}`}>
      <PickerBody state={state} model={model} childName={childName} />
    </section>
  );
}

function PickerBody({ state, model, childName }: { state: PickerState; model: LessonPickerModel; childName: string }) {
  switch (state.kind) {
    case 'collapsed':
      return (
        <div>
          <button
            type="button"
            class="kv-parent-button kv-parent-button--outline"
            aria-label={`Fijar la clase de hoy de ${childName}`}
            onClick={() => model.open()}
          >
            <span aria-hidden="true">🎯</span> Fijar la clase de hoy
          </button>
        </div>
      );
    case 'loading':
      return <ResourceStatus state={state} loadingText={`Buscando temas de ${childName}...`} />;
    case 'list':
      return <TopicList topics={state.topics} model={model} />;
    case 'saving':
      return (
        <p class="kv-parent-muted" role="status">
          Fijando "{state.label}"...
        </p>
      );
    case 'done':
      return (
        <div class="kv-parent-stack">
          <p role="status">
            ✅ Clase de hoy: <strong class="kv-parent-accent">{state.title}</strong>
          </p>
          <p class="kv-parent-muted kv-parent-small">
            Cuando {childName} entre a la sesión, Korvik abre directo con este tema.
          </p>
          <div>
            <button type="button" class="kv-parent-button kv-parent-button--outline" onClick={() => model.relist()}>
              Cambiar tema
            </button>
          </div>
        </div>
      );
    case 'error':
      return <ResourceStatus state={state} loadingText="" onRetry={() => model.relist()} />;
  }
}

function TopicList({ topics, model }: { topics: Topic[]; model: LessonPickerModel }) {
  if (!topics.some(isTopicReady)) {
    return (
      <div class="kv-parent-stack">
        <p class="kv-parent-muted">Aún no hay temas listos para este grado. Estamos preparando el material.</p>
        <div>
          <button type="button" class="kv-parent-button kv-parent-button--ghost" onClick={() => model.close()}>
            Cerrar
          </button>
        </div>
      </div>
    );
  }
  const keys = uniqueKeys(topics.map((topic) => topic.slug));
  return (
    <div class="kv-parent-stack">
      <p class="kv-parent-picker-title">Elige el tema de hoy</p>
      <ul class="kv-parent-topics" role="list">
        {topics.map((topic, index) => {
          const ready = isTopicReady(topic);
          const label = topicLabel(topic);
          return (
            <li key={keys[index]}>
              <button
                type="button"
                class="kv-parent-topic"
                disabled={!ready}
                title={label}
                onClick={() => model.choose(topic)}
              >
                <span class="kv-parent-topic-label">{label}</span>
                <span class={ready ? 'kv-parent-pill kv-parent-pill--ready' : 'kv-parent-pill'}>
                  {ready ? 'Listo' : 'Próximamente'}
                </span>
              </button>
            </li>
          );
        })}
      </ul>
      <div>
        <button type="button" class="kv-parent-button kv-parent-button--ghost" onClick={() => model.close()}>
          Cancelar
        </button>
      </div>
    </div>
  );
}

// Records of the voice session: its parameters, the validated lesson messages and the state the screen reads.
import type { GameConfig } from '../games/config';

export interface VoiceParams {
  apiBaseUrl: string;
  childId: string;
  sessionToken: string;
}

export type VoiceStatus = 'idle' | 'connecting' | 'listening' | 'ended' | 'error';

export interface TranscriptTurn {
  role: 'child' | 'assistant';
  text: string;
  /** Milliseconds since the epoch, taken on arrival. */
  timestamp: number;
}

export interface VisualSpec {
  kind: string;
  caption: string;
  params: Record<string, unknown>;
}

export interface CheckQuestion {
  q: string;
  options: [string, string, string, string];
  answer_idx: number;
  explanation: string;
}

export interface LessonStep {
  index: number;
  total: number;
  title: string;
  phase: 'explain' | 'check';
  visual_spec: VisualSpec | null;
  check_question: CheckQuestion | null;
}

export interface EnrichmentMessage {
  type: 'enrichment';
  kind: 'video' | 'game';
  asset_id: string;
  title: string;
  url: string;
  step_index: number;
  engine?: 'declarative';
  config?: GameConfig;
}

export interface EvaluationStartMessage {
  type: 'evaluation_start';
  total: number;
}

export interface EvaluationQuestion {
  type: 'evaluation_question';
  index: number;
  total: number;
  q: string;
  options: string[];
}

export interface EvaluationFeedback {
  type: 'evaluation_feedback';
  index: number;
  correct: boolean;
  answer_idx: number;
  explanation: string;
}

export interface WrapUpMessage {
  type: 'wrap_up';
  steps_completed: number;
  quiz_score: number;
  quiz_total: number;
}

export type DirectorMessage =
  EnrichmentMessage | EvaluationStartMessage | EvaluationQuestion | EvaluationFeedback | WrapUpMessage;

export type DirectorStage =
  | { stage: 'idle' }
  | { stage: 'enrichment'; enrichment: EnrichmentMessage }
  | { stage: 'quiz'; total: number; question: EvaluationQuestion | null; feedback: EvaluationFeedback | null }
  | { stage: 'wrap_up'; wrapUp: WrapUpMessage };

export interface VoiceSessionState {
  status: VoiceStatus;
  isSpeaking: boolean;
  transcript: readonly TranscriptTurn[];
  activeTiers: readonly string[];
  errorDetail: string | null;
  sessionId: string | null;
  muted: boolean;
  directorStage: DirectorStage;
  lessonStep: LessonStep | null;
  /** The tutor speaks but the audio output would not run: the child is told to check the sound. */
  audioBlocked: boolean;
}

export const IDLE_STAGE: DirectorStage = { stage: 'idle' };

export const initialVoiceState: VoiceSessionState = {
  status: 'idle',
  isSpeaking: false,
  transcript: [],
  activeTiers: [],
  errorDetail: null,
  sessionId: null,
  muted: false,
  directorStage: IDLE_STAGE,
  lessonStep: null,
  audioBlocked: false,
};

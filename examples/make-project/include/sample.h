/* A sample: numbers read from the input. */
#ifndef SAMPLE_H
#define SAMPLE_H
#define SAMPLE_MAX 1024

struct sample {
  int n;
  double x[SAMPLE_MAX];
};
#endif

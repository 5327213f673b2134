#!/bin/sh
# Stands in for an encoder: reads its input to the end and throws it away.
exec cat

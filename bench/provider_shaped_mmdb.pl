#!/usr/bin/perl
# Writes a MaxMind DB file shaped like the City files of the major GeoIP
# provider, with MaxMind::DB::Writer (a writer independent of kavrel's),
# from a world-shaped database (kavrel-generate-database --shape world):
# an IPv6 tree with the IPv4 space under ::/96 and its aliases, each
# network's record a GeoIP2 City record (city, continent, country,
# registered country and a subdivision, each with a geoname id and names
# in eight languages; location with accuracy radius and time zone; postal
# code), some 280,000 distinct records for 3.7 million lines, as those
# files hold.
#
#   bench/provider_shaped_mmdb.pl WORLD.db OUTPUT.mmdb
use strict;
use warnings;
use MaxMind::DB::Writer::Tree;
use Net::Works::Network;

my ($input, $output) = @ARGV;
die "usage: provider_shaped_mmdb.pl WORLD.db OUTPUT.mmdb\n" unless defined $output;

my %types = (
  city => 'map', continent => 'map', country => 'map', location => 'map',
  postal => 'map', registered_country => 'map', subdivisions => ['array', 'map'],
  names => 'map', geoname_id => 'uint32', accuracy_radius => 'uint16',
  latitude => 'double', longitude => 'double', is_in_european_union => 'boolean',
);
my @languages = qw(de en es fr ja pt-BR ru zh-CN);
my $tree = MaxMind::DB::Writer::Tree->new(
  ip_version => 6,
  record_size => 28,
  database_type => 'GeoIP2-City',
  languages => \@languages,
  description => { en => 'A provider-shaped benchmark input' },
  alias_ipv6_to_ipv4 => 1,
  remove_reserved_networks => 0,
  map_key_type_callback => sub { $types{ $_[0] } // 'utf8_string' },
);

# The names of a place in the eight languages: its own for en and ru, a
# marked form for the others, as the files' names differ by language.
sub names {
  my ($name) = @_;
  return { map { $_ => ($_ eq 'en' || $_ eq 'ru' ? $name : "$name ($_)") } @languages };
}
my %ids;
sub id_of { my ($key) = @_; $ids{$key} //= 1 + keys %ids; return $ids{$key}; }

# The prefix length of [first, last], a CIDR block.
sub cidr_of {
  my ($range) = @_;
  $range =~ s/\s//g;
  my ($first, $last) = split /-/, $range;
  return Net::Works::Network->range_as_subnets($first, $last, $first =~ /:/ ? 6 : 4);
}

open my $in, '<:encoding(UTF-8)', $input or die "$input: $!\n";
my $line = 0;
my %records;
while (my $text = <$in>) {
  $text =~ s/\r?\n\z//;
  my @fields = split /\t/, $text, -1;
  next if @fields < 7;
  my ($range, $country, $city, $region, $district, $lat, $lon) = @fields[2 .. 8];
  $lat = 0 unless defined $lat && length $lat;
  $lon = 0 unless defined $lon && length $lon;
  # Four postal areas a city, each with its own location: the files'
  # records are a city's parts, not the city alone.
  my $postal = $line++ % 4;
  my $key = join "\t", $country, $district, $region, $city, $postal;
  my $record = $records{$key} //= {
    city => { geoname_id => id_of("c\t$country\t$region\t$city"), names => names($city) },
    continent => { code => 'EU', geoname_id => 6255148, names => names('Europe') },
    country => { geoname_id => id_of("n\t$country"), iso_code => $country,
                 names => names($district), is_in_european_union => 0 },
    registered_country => { geoname_id => id_of("n\t$country"), iso_code => $country,
                            names => names($district) },
    subdivisions => [{ geoname_id => id_of("r\t$country\t$region"), iso_code => 'XX',
                       names => names($region) }],
    location => { accuracy_radius => 10 + 10 * $postal, latitude => $lat + $postal / 100,
                  longitude => $lon + $postal / 100, time_zone => 'Europe/Berlin' },
    postal => { code => sprintf('%05d', id_of("p\t$key") % 100000) },
  };
  $tree->insert_network($_, $record) for cidr_of($range);
}
open my $out, '>:raw', $output or die "$output: $!\n";
$tree->write_tree($out);
close $out or die "$output: $!\n";
printf STDERR "%d lines, %d distinct records\n", $line, scalar keys %records;
